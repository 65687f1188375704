#include "NotAMainFile.h"

#include "ShownNames.h"
#include "TerminalFeedback.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>

namespace partwright::cli {

void ReportIfNotAMainFile(const std::string& path, TerminalFeedback& feedback) {
    try {
        if (BeginsWithSignature(path))
            return;
    } catch (const Failure&) {
        return; // gone or changed since: the refusal said what it found
    }
    feedback.ReportError(QuotedName(path) +
                         " is not a main file: it does not begin with the line \"" +
                         kMainFileSignature + "\"");
}

} // namespace partwright::cli
