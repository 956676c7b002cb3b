// Pressbridge: lists printers, prints print files and maintains printers for
// the host, one white-space-delimited request token at a time on standard
// input.
#include "Pressbridge.h"
#include "control/PrinterControl.h"

#include <iostream>

int main()
{
    Sotal::PrinterControl printers;
    pressbridge::Pressbridge program(printers, std::cout);
    return pressbridge::RunRequestLoop(std::cin, std::cout, program);
}
