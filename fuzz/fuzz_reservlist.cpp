// Any bytes as the reservation file: the upcoming list, the pending entry and the scheduler arming.
#include "core/textops.h"
#include "fuzzsupport.h"
#include "schedule/schedule.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApp &app = FuzzApp::instance();
    auto ctx = app.makeContext();
    ctx->clock().setNow(QDateTime(QDate(2000, 1, 9), QTime(7, 0, 0)));
    ctx->st.CommandLen = 26;
    ctx->st.DispDays = size > 0 ? data[0] % 16 : 3;
    ctx->form.txtReserv = app.writeFile(
        u"fuzz.lst"_s, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    BuildReservList(*ctx, ctx->form.txtReserv);
    for (const QString &item : ctx->form.lstReserv.items) {
        (void)ParseReservLine(item);
        (void)ParsePending(item);
    }
    AdvanceNext(*ctx);
    ctx->Timer1().stop();
    // Every item listed is a proper occurrence: its date and time read back.
    for (const QString &item : ctx->form.lstReserv.items) {
        const Entry entry = ParsePending(item);
        if (!dateOf(entry.date) || !timeOf(entry.time))
            std::abort();
    }
    return 0;
}
