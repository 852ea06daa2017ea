#include "core/form.h"

namespace ravivar {

void ListBox::removeAt(int index)
{
    items.removeAt(index);
    if (currentIndex == index)
        currentIndex = -1;
    else if (currentIndex > index)
        --currentIndex;
}

RunOptions chosenRunOptions(const FormState &form)
{
    RunOptions options;
    options.checkLink = !form.chkNoPX;
    options.send = !form.chkNoPX;
    options.stepMode = form.chk1Step;
    return options;
}

} // namespace ravivar
