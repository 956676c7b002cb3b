// The yardstick of the request benchmark: a pipe echo built like the
// programs (same compiler, same static runtime) that answers every line at
// once with a line of its own, the least a request can cost.
#include <cstdio>

int main()
{
    static char line[1 << 16];
    while (std::fgets(line, sizeof line, stdin)) {
        std::fputs("99,UnknownRequest\n", stdout);
        std::fflush(stdout);
    }
    return 0;
}
