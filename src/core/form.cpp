/*
 * chkNoPX turns off both the link check and sending; chk1Step alone sets step mode.
 */
#include "core/form.h"

namespace ravivar {

RunOptions chosenRunOptions(const FormState &form)
{
    RunOptions options;
    options.checkLink = !form.chkNoPX;
    options.send = !form.chkNoPX;
    options.stepMode = form.chk1Step;
    return options;
}

} // namespace ravivar
