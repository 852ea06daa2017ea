// Any bytes as a macro file and a command list, run dry (no-device mode) and through the list
// check.
#include "core/runguard.h"
#include "execution/listcheck.h"
#include "execution/macrobook.h"
#include "execution/macros.h"
#include "execution/owners.h"
#include "execution/runentry.h"
#include "fuzzsupport.h"
#include "schedule/occurrence.h"
#include "schedule/scheduler.h"

#include <cstdint>
#include <cstdlib>

using namespace ravivar;

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApp &app = FuzzApp::instance();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first line is the entry's command list, the rest the macro file.
    const qsizetype nl = bytes.indexOf('\n');
    const QByteArray commands = nl < 0 ? bytes : bytes.left(nl);
    const QByteArray macros = nl < 0 ? QByteArray() : bytes.mid(nl + 1);

    ScriptedDialogs *script = nullptr;
    auto ctx = app.makeContext(&script);
    ctx->clock().setNow(QDateTime(QDate(2000, 1, 9), QTime(7, 0, 0)));
    ctx->settingsOwner().change([](Settings &s) { s.commandLen = 26; });
    const ravivar::Owners owners = ravivar::makeOwners(*ctx);
    owners.scheduler.setWithoutUnit(true);
    const QString list = app.writeFile(u"fuzz.lst"_s, "2000/01/09 7:30 " + commands + " ;fuzz\r\n");
    ravivar::loadMacros(*ctx, owners.macros, app.writeFile(u"fuzz.mac"_s, macros));
    const int last = owners.macros.last();
    if (last < -1 || last >= MacroBook::Capacity)
        std::abort();

    const Entry entry { u"2000/01/09"_s, u"日"_s, u"07:30:00"_s, QString::fromUtf8(commands),
        u";fuzz"_s };
    ravivar::runEntry(*ctx, owners, entry, owners.scheduler.runOptions());
    if (runMarkText(RunGuard::mark(*ctx)).size() != 1 || RunGuard::underWay(*ctx))
        std::abort();

    script->defaultAnswer = false; // never write the error file
    ravivar::checkList(*ctx, owners, list);
    if (owners.scheduler.withoutUnit() != true || RunGuard::underWay(*ctx))
        std::abort();
    return 0;
}
