/*
 * Keeps counts of queued and lost messages and passes each change up the chain of parents.
 */
#include "gateway/MessageSink.h"

void DeliveryCount::handedOver()
{
    ++queued;
    if (parent)
        parent->handedOver();
}

void DeliveryCount::delivered()
{
    --queued;
    if (parent)
        parent->delivered();
}

void DeliveryCount::dropped()
{
    --queued;
    ++lost;
    if (parent)
        parent->dropped();
}
