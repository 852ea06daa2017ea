#include "core/form.h"

void ListBox::removeAt(int index)
{
    items.removeAt(index);
    if (currentIndex == index)
        currentIndex = -1;
    else if (currentIndex > index)
        --currentIndex;
}
