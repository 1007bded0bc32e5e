/*
 * Decodes a read's EPC, with its PC word, into the identity texts of a list row.
 */
#include "gen2/TagIdentityText.h"

#include <QStringList>

#include "epc/Decode.h"

TagIdentityText IdentityTextOf(const TagRead &read)
{
    namespace epc = korvan::epc;
    const epc::Identity identity = epc::decodeEpc(read.epc, read.pc);
    if (!identity.scheme())
        return {};
    QStringList forms;
    for (const std::string &form : {epc::pureIdentityUri(identity), epc::tagUri(identity), epc::elementString(identity),
                                    epc::digitalLink(identity)})
        if (!form.empty())
            forms << QString::fromStdString(form);
    return {QString::fromStdString(epc::shortForm(identity)), forms.join(QLatin1Char('\n'))};
}
