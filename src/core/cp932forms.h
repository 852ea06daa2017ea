#pragma once

#include <QString>

namespace ravivar {

// CP932 as Japanese users mean it: the characters whose JIS form (what Linux input methods and
// UTF-8 files give) differs from the Windows form are written in the Windows form, which is the
// one CP932 holds and gives back.

// The text with every JIS form replaced by its CP932 form (〜→～, −→－, ‖→∥, —→―, ¢£¬¦→￠￡￢￤).
QString cp932Form(const QString &text);
// The replacements cp932Form makes in text, each once ("「〜」→「～」、「−」→「－」"); empty when
// none.
QString cp932Changes(const QString &text);
// The first character that CP932 cannot hold even in its CP932 form; empty when it holds all.
QString cp932Unwritable(const QString &text);

} // namespace ravivar
