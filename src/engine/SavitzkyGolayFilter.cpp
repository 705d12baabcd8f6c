#include "engine/SavitzkyGolayFilter.h"

namespace nw {

namespace {
int windowFor(int w) {
    switch (w) {
    case 3: return 3;
    case 7: return 7;
    case 9: return 9;
    default: return 5;
    }
}

std::vector<double> fractions(std::initializer_list<double> numerators, double denominator) {
    std::vector<double> out;
    for (double n : numerators) out.push_back(n / denominator);
    return out;
}
}  // namespace

std::vector<double> savitzkyGolayCoefficients(int halfWindow, int degree) {
    if (degree == 2 || degree == 3) {
        switch (halfWindow) {
        case 1: return fractions({1, 1, 1}, 3);
        case 2: return fractions({-3, 12, 17, 12, -3}, 35);
        case 3: return fractions({-2, 3, 6, 7, 6, 3, -2}, 21);
        case 4: return fractions({-21, 14, 39, 54, 59, 54, 39, 14, -21}, 231);
        default: break;
        }
    }
    const int h = halfWindow < 0 ? 0 : halfWindow;
    std::vector<double> identity(static_cast<std::size_t>(2 * h + 1), 0.0);
    identity[static_cast<std::size_t>(h)] = 1.0;
    return identity;
}

SavitzkyGolayFilter::SavitzkyGolayFilter(int window, int degree)
    : name_("SavGol(w" + std::to_string(windowFor(window)) + "p" + std::to_string(degree >= 3 ? 3 : 2) + ")"),
      polynomialDegree_(degree >= 3 ? 3 : 2),
      halfWindow_((windowFor(window) - 1) / 2),
      ring_(savitzkyGolayCoefficients(halfWindow_, polynomialDegree_)) {}

}  // namespace nw
