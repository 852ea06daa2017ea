#pragma once

#include <QString>

namespace ravivar {

// What a procedure has to tell the user, as a value: the text and the title of its box. Below
// src/app procedures return it; the app shows it in a box, prints it on stderr or keeps it.
struct Told
{
    QString text;
    QString title;
};

} // namespace ravivar
