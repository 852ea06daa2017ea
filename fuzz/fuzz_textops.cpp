// The number, split, path and calendar operations on any text.
#include "core/textops.h"
#include "fuzzsupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace ravivar;

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApp::instance();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // QString::fromUtf8 replaces invalid bytes, so every input reaches numberValue; a NaN or
    // infinity aborts, and the fuzzer then keeps the input.
    const double v = ravivar::numberValue(text);
    if (std::isnan(v) || std::isinf(v))
        std::abort();
    const int i = ravivar::toInteger(v);
    if (i < IntegerMin || i > IntegerMax)
        std::abort();
    (void)ravivar::numberText(v);
    (void)ravivar::numberText(float(v));
    (void)ravivar::decimalText(v);
    (void)ravivar::integerText(i);
    (void)ravivar::clampSetting(text, 6500);

    for (const QString &sep : { u" "_s, u","_s, u";"_s }) {
        for (bool skip : { true, false }) {
            // For three separators, with and without skipping, the count must stay within 0 to 20,
            // there must be 21 slots, and slot 0 must hold the whole text.
            const Fields f = ravivar::splitFields(text, sep, skip, 20);
            if (f.n < 0 || f.n > 20 || f.field.size() != 21 || f[0] != text)
                std::abort();
        }
    }
    const PathParts p = ravivar::splitPath(text);
    if (p.drive.size() + p.folder.size() + p.name.size() + p.extension.size() > text.size())
        std::abort();
    (void)ravivar::weekdayMark(text);
    if (const auto d = dateOf(text); d && !d->isValid())
        std::abort();
    if (const auto t = timeOf(text); t && !t->isValid())
        std::abort();
    if (size >= 3) {
        // The three bytes cover wide parts: years 1900 to 2920 in steps of 4, months -128 to 127
        // and days -1024 to 1016, and the result must still be a valid date.
        const QDate d
            = dateFromParts(1900 + data[0] * 4, int(int8_t(data[1])), int(int8_t(data[2])) * 8);
        if (!d.isValid())
            std::abort();
    }
    return 0;
}
