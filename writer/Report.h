// The writer's side of the line protocol on standard output. Each report is one whole line
// handed to a single write(2), so reports never interleave or arrive half-written, and each
// stays well below the 1023 bytes the application reads per line.
#pragma once

#include <cstdint>
#include <string>

namespace Report {

// The first line, printed before anything else: it tells the launcher the writer is running.
// The application ignores its content.
void hello();

// "C done total": the capacity probe's bytes written and read back so far, of its total. Comes
// before the first "P".
void probed(uint64_t done, uint64_t total);

// "P written total": bytes on the drive so far and the bytes to be written.
void progress(uint64_t written, uint64_t total);

// "V checked total": bytes read back and compared so far, of the bytes written. Follows the last
// "P" once the drive has flushed.
void checked(uint64_t checked, uint64_t total);

// "DONE": the image is on the drive and has been read back intact.
void done();

// "ERR message": why the write cannot go on, in plain words for the user, on one line: control
// characters and line breaks in the message become spaces, and an overlong message is cut
// between characters.
void error(const std::string& message);

// False once standard output is gone (the reader closed it): the parent no longer listens.
bool listening();

// The line as it goes out (without its line break), for tests.
std::string errorLine(const std::string& message);

} // namespace Report
