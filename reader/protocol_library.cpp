// Placeholder until the protocol library lands: every call fails.
#include "reader/RFID_StandardProtocol.h"

extern "C" int Serial_OpenSeries(int *, const char *, int )
{
    return -1;
}

extern "C" int Serial_CloseSeries(int )
{
    return 0;
}

extern "C" int Socket_ConnectSocket(int *, const char *, int )
{
    return -1;
}

extern "C" int Socket_CloseSocket(int )
{
    return -1;
}

extern "C" int RFID_SetTimeouts(int , int )
{
    return -1;
}

extern "C" int Config_GetLocatorVersion(int , int , unsigned char *, unsigned char *, int )
{
    return -1;
}

extern "C" int Config_SetRfPower(int , int , const unsigned char *, int )
{
    return -1;
}

extern "C" int Config_GetRfPower(int , int , unsigned char *, int )
{
    return -1;
}

extern "C" int Config_SetAntenna(int , int , int , int )
{
    return -1;
}

extern "C" int Config_GetAntenna(int , int , int *, int *, int )
{
    return -1;
}

extern "C" int Config_SetFreqPoint(int , int , int , const int *, int )
{
    return -1;
}

extern "C" int Config_GetFreqPoint(int , int , int *, int *, int )
{
    return -1;
}

extern "C" int Config_SetSingleFastTagMode(int , int , unsigned char , int )
{
    return -1;
}

extern "C" int Config_GetSingleFastTagMode(int , int , unsigned char *, int )
{
    return -1;
}

extern "C" int Config_SetTestMode(int , int , unsigned char , int )
{
    return -1;
}

extern "C" int Config_SetOutPort(int , int , unsigned char , unsigned char , int )
{
    return -1;
}

extern "C" int Config_GetInPort(int , int , unsigned char , unsigned char *, int )
{
    return -1;
}

extern "C" int Config_SetIntrnetAccess(int , int , const unsigned char *, const unsigned char *, const unsigned char *, const unsigned char *, int )
{
    return -1;
}

extern "C" int Config_GetIntrnetAccess(int , int , unsigned char *, unsigned char *, unsigned char *, unsigned char *, int )
{
    return -1;
}

extern "C" int Config_ResetReader(int , int , int )
{
    return -1;
}

extern "C" int Parameter_SetReader(int , int , int , int , const unsigned char *, int )
{
    return -1;
}

extern "C" int Parameter_GetReader(int , int , int , int , unsigned char *, int )
{
    return -1;
}

extern "C" int GEN2_MultiTagInventory(int , int , int *, int )
{
    return -1;
}

extern "C" int GEN2_MultiTagRead(int , int , RFID_ReadParams , int *, int )
{
    return -1;
}

extern "C" int GEN2_MultiTagWrite(int , int , RFID_WriteParams , int *, int )
{
    return -1;
}

extern "C" int GEN2_SecRead(int , int , int , const unsigned char *, int , int , unsigned char *, int )
{
    return -1;
}

extern "C" int GEN2_SecWrite(int , int , int , const unsigned char *, int , int , const unsigned char *, int )
{
    return -1;
}

extern "C" int GEN2_SecLock(int , int , int , const unsigned char *, int , int )
{
    return -1;
}

extern "C" int GEN2_KillTag(int , int , const unsigned char *, int )
{
    return -1;
}

extern "C" int GEN2_SecSelectConfig(int , int , int , int , int , int , const unsigned char *, int )
{
    return -1;
}

extern "C" int BufferM_GetTagData(int , int , int *, unsigned char *, int )
{
    return -1;
}

extern "C" int BufferM_ClearBuffer(int , int , int )
{
    return -1;
}
