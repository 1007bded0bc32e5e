#pragma once
#include <QString>

#include "core/TagRead.h"

// What a tag's EPC is, for the tag list's Identity column: the short
// form ("SGTIN 0614141.812345.6789") in the cell, every GS1 form in its
// tooltip. Both empty for an EPC that is not GS1.
struct TagIdentityText {
    QString shortForm;
    QString forms; // one per line: pure identity, tag URI, element string, Digital Link
};

TagIdentityText IdentityTextOf(const TagRead &read);
