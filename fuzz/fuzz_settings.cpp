// Any bytes as the settings file: reading keys, loading the options, writing a key back.
#include "fuzzsupport.h"
#include "settings/settings.h"

#include <cstdint>
#include <cstdlib>

using namespace ravivar;

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApp &app = FuzzApp::instance();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    app.writeFile(u"RAVIVAR.INI"_s, bytes);
    auto ctx = app.makeContext();

    for (const auto &[section, key] : { std::pair { u"OPTION"_s, u"RESERVFILE"_s },
             std::pair { u"option1"_s, u"pxcheck"_s }, std::pair { u"PORTS"_s, u"COM1"_s } }) {
        const QString v = ravivar::readIniString(*ctx, section, key, u"default"_s, 255);
        if (v.toUtf8().size() > 254 * 3) // at most 254 bytes in the file's encoding
            std::abort();
    }
    ravivar::loadSettings(*ctx);
    if (ctx->settings().comPort < 1 || ctx->settings().comPort > 8)
        std::abort();
    ravivar::loadGeometry(*ctx, 28800, 16200);
    // Writes go through a synced atomic replace; a few inputs are enough to cover them.
    if (size > 0 && data[size - 1] % 8 == 0) {
        ravivar::saveSettings(*ctx, ravivar::settingsDraft(*ctx));
        ravivar::writeIniString(*ctx, u"OPTION1"_s, u"PXCHECK"_s, u" 5"_s);
        if (ravivar::readIniString(*ctx, u"OPTION1"_s, u"PXCHECK"_s, QString()) != u"5"_s)
            std::abort();
    }
    return 0;
}
