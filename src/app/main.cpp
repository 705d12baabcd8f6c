// Entry of the main program. Grows into the full start-up once the application core lands.
#include <cstdio>

int main(int, char**) {
    std::puts("[Nibwise] started");
    return 0;
}
