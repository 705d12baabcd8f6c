#include <cstdio>

int main(int, char**) {
    std::fputs("usage: nwdefaults read|read-type|write|delete|domains ...\n", stderr);
    return 64;
}
