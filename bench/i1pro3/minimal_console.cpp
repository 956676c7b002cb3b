// The yardstick of the start-up benchmark: a console program that does the
// least a measuring program must, built like the programs (same compiler,
// same static runtime). Reads the first line, answers "0,Init", then reads
// requests until its input ends.
#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return 1;
    std::fputs("0,Init\n", stdout);
    std::fflush(stdout);
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
