// The yardstick of the printer program's start-up benchmark: a console
// program built like the programs (same compiler, same static runtime) that
// reads one request token, answers "27" as a status request without fields
// does, and reads tokens until its input ends.
#include <iostream>
#include <string>

int main()
{
    std::string token;
    if (!(std::cin >> token))
        return 1;
    std::cout << "27" << std::flush;
    while (std::cin >> token) {
    }
    return 5;
}
