// What a path names, asked of the file system without opening it: opening a
// FIFO or a device (a serial port's name) for reading or writing may block
// for as long as nobody is at its other end.
#pragma once

#include <string>

namespace platform {

enum class FileKind {
    None,    // nothing is found under the path
    Regular, // a file of bytes on a disk
    Other,   // a folder, a FIFO, a socket, a device
};

// path: bytes as the file system takes them (the system code page on
// Windows). A link counts as what it leads to.
FileKind KindOfFile(const std::string& path);

} // namespace platform
