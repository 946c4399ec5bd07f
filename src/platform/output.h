// Standard output, which a desktop program may not have at all.
#ifndef VANTIL_PLATFORM_OUTPUT_H
#define VANTIL_PLATFORM_OUTPUT_H

#include <cstddef>

namespace output {

// Call first thing in main, before anything opens a file or a connection. Where the process
// was started without standard output (descriptor 1 closed, or a Windows GUI process without
// a console), it reserves the place so that no later open takes it, and from then on nothing
// is written. It also makes a reader that goes away an error on write, not a signal.
void reserve();

// Writes the two lines of one reading, each with the platform's line end. The first failure
// (a reader gone, a full disk) is said once on standard error; after it nothing more is
// written, and the caller goes on as though it had been.
void writeLines(
    const char *first, std::size_t firstLength, const char *second, std::size_t secondLength);

} // namespace output

#endif
