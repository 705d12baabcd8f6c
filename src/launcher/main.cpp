#include <cstdio>

int main(int, char**) {
    return 0;
}
