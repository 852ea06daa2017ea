#include "support/coresupport.h"

using namespace ravivar;

// Windows has neither a file-size limit for a process nor localedef: the tests that need them
// are not among those the Windows build runs, and a comma-decimal locale says why it is missing.

FileSizeLimit::FileSizeLimit(rlim_t) { }

FileSizeLimit::~FileSizeLimit() = default;

CommaDecimalLocale::CommaDecimalLocale()
    : m_why(QStringLiteral("no localedef on Windows"))
{
}

CommaDecimalLocale::~CommaDecimalLocale() = default;
