#pragma once
// Standard output and standard error, with write errors kept rather than lost.

#include <string>
#include <string_view>

class TOutput {
public:
    explicit TOutput(int fd) : Fd(fd) {}

    void Write(std::string_view text);
    // False once any write has failed; what failed later is dropped.
    bool Flush();
    bool Failed() const { return Errno != 0; }
    int Error() const { return Errno; }

private:
    int Fd;
    std::string Pending;
    int Errno = 0;
};

// text and a newline on standard error in one write, so that lines written by
// several threads never mix.
void WriteErrorLine(const std::string& text);
