#include "ExitStatus.h"

#include <cstring>
#include <string>

#include "Interrupt.h"

int WriteFailed(const TOutput& out) {
    WriteErrorLine(std::string("reckondo-solve: cannot write the results: ") + std::strerror(out.Error()));
    return kExitWriteFailed;
}

int FinishOutput(TOutput& out) {
    if (!out.Flush()) return WriteFailed(out);
    if (Interrupted()) {
        WriteErrorLine("reckondo-solve: interrupted");
        return kExitInterrupted;
    }
    return 0;
}
