#include "core/ReaderFailure.h"

#include "reader/RFID_StandardProtocol.h"

std::string ResultText(int result)
{
    // Positive results are what the reader answered; the rest the library found itself.
    return result > 0 ? std::string("the reader answered: ") + RFID_ResultText(result) : RFID_ResultText(result);
}

void Require(int result, const std::string &what)
{
    if (result != RFID_OK)
        throw ReaderFailure(what + ": " + ResultText(result));
}
