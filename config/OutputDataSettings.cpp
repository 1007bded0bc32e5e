#include "config/OutputDataSettings.h"

#include <QComboBox>

#include "app/ui/DialogTemplate.h"
#include "config/PageControls.h"
#include "config/ParameterAccess.h"
#include "config/ParameterBlock.h"
#include "config/SystemConfigIds.h"

using namespace SystemConfigId;
namespace PB = ParameterBlock;

namespace {
QComboBox *list(const QWidget *page, int id) { return Control<QComboBox>(page, id); }

PB::Byte fieldByte(const QWidget *page, int id) { return PB::LowByte(PB::FieldInteger(TextOf(page, id).toStdString())); }
} // namespace

void OutputDataSettings::Set()
{
    setTimeInterval();
    setTagType();
    setOutputData();
}

void OutputDataSettings::Query()
{
    queryTimeInterval();
    queryTagType();
    queryOutputData();
}

void OutputDataSettings::setTimeInterval()
{
    if (const auto byte = PB::EncodeTimeInterval(TextOf(page_, kTimeInterval).toStdString()))
        WriteParameterByte(PB::kTimeInterval, *byte);
}

void OutputDataSettings::queryTimeInterval()
{
    PB::Byte byte = 0;
    if (ReadParameterByte(PB::kTimeInterval, byte))
        SetTextOf(page_, kTimeInterval, QString::number(PB::DecodeTimeInterval(byte)));
}

void OutputDataSettings::setTagType()
{
    PB::TagType type = PB::TagType::None;
    if (IsChecked(page_, kTag6C))
        type = PB::TagType::Iso6C;
    else if (IsChecked(page_, kTag6B))
        type = PB::TagType::Iso6B;
    WriteParameterByte(PB::kTagType, PB::EncodeTagType(type));
}

void OutputDataSettings::queryTagType()
{
    PB::Byte byte = 0;
    if (!ReadParameterByte(PB::kTagType, byte))
        return;
    const PB::TagType type = PB::DecodeTagType(byte);
    SetChecked(page_, kTag6C, type == PB::TagType::Iso6C);
    SetChecked(page_, kTag6B, type == PB::TagType::Iso6B);
}

void OutputDataSettings::setOutputData()
{
    // Every write is made even when an earlier one failed.
    WriteParameterByte(PB::kMemoryBank, PB::EncodeMemoryBank(list(page_, kMemory)->currentIndex()));
    WriteParameterByte(PB::kDataOutput, PB::EncodeListPosition(list(page_, kDataOutput)->currentIndex()));
    WriteParameterByte(PB::kStartAddress, fieldByte(page_, kStartAddress));
    WriteParameterByte(PB::kLength, fieldByte(page_, kLength));
    const PB::Byte filter = PB::EncodeFilter(IsChecked(page_, kFilter));
    WriteParameterByte(PB::kFilterEnable, filter);
    if (PB::FilterTimeFollows(filter))
        WriteParameterByte(PB::kFilterTime, fieldByte(page_, kFilterTime));
}

void OutputDataSettings::queryMemoryBank()
{
    PB::Byte byte = 0;
    QComboBox *memory = list(page_, kMemory);
    if (!ReadParameterByte(PB::kMemoryBank, byte))
        return;
    if (const auto position = PB::DecodeMemoryBank(byte, memory->count()))
        memory->setCurrentIndex(*position);
}

void OutputDataSettings::queryDataOutput()
{
    PB::Byte byte = 0;
    QComboBox *dataOutput = list(page_, kDataOutput);
    if (ReadParameterByte(PB::kDataOutput, byte))
        dataOutput->setCurrentIndex(PB::DecodeListPosition(byte, dataOutput->count()));
}

void OutputDataSettings::queryFieldByte(int address, int fieldId)
{
    PB::Byte byte = 0;
    if (ReadParameterByte(address, byte))
        SetTextOf(page_, fieldId, QString::number(byte));
}

void OutputDataSettings::queryOutputData()
{
    queryMemoryBank();
    queryDataOutput();
    queryFieldByte(PB::kStartAddress, kStartAddress);
    queryFieldByte(PB::kLength, kLength);
    PB::Byte filter = 0; // stays 0, filter off, when the read fails
    ReadParameterByte(PB::kFilterEnable, filter);
    SetChecked(page_, kFilter, PB::DecodeFilter(filter));
    if (PB::FilterTimeFollows(filter))
        queryFieldByte(PB::kFilterTime, kFilterTime);
}
