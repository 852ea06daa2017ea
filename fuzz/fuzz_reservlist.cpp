// Any bytes as the reservation file: the upcoming list, the pending entry and the scheduler arming.
#include "core/textops.h"
#include "execution/owners.h"
#include "fuzzsupport.h"
#include "schedule/pending.h"
#include "schedule/reservline.h"
#include "schedule/scheduler.h"
#include "schedule/upcoming.h"

#include <cstdint>
#include <cstdlib>

using namespace ravivar;

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApp &app = FuzzApp::instance();
    auto ctx = app.makeContext();
    ctx->clock().setNow(QDateTime(QDate(2000, 1, 9), QTime(7, 0, 0)));
    ctx->settingsOwner().change([&](Settings &s) {
        s.commandLen = 26;
        s.dispDays = size > 0 ? data[0] % 16 : 3;
    });
    const QString list = app.writeFile(
        u"fuzz.lst"_s, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    Scheduler &sch = ravivar::makeOwners(*ctx).scheduler;
    ravivar::buildReservList(*ctx, sch, list);
    for (const Occurrence &o : sch.upcoming())
        (void)ravivar::parseReservLine(occurrenceText(o, ctx->settings().commandLen));
    ravivar::advanceNext(*ctx, sch);
    sch.timer().stop();
    // Every item listed is a proper occurrence: its date and time can be read, and its text
    // reads back as the same time.
    for (const Occurrence &o : sch.upcoming()) {
        if (!o.date.isValid() || !o.at.isValid() || timeOf(o.time) != o.at)
            std::abort();
    }
    return 0;
}
