/*
 * Transfers the output data controls to and from the reader, one parameter byte at a time. Setters
 * encode a control's state with the ParameterBlock functions and write it at once; queries read
 * into a local byte, decode it and then update the control. Nothing is cached between calls, so
 * the controls themselves hold the state. Set and Query go through the same groups in the same
 * order, and in both the filter byte decides whether the filter time is transferred too.
 */
#include "config/OutputDataSettings.h"

#include <QComboBox>

#include "core/ParameterAccess.h"
#include "core/ParameterBlock.h"
#include "core/ReaderSession.h"
#include "ui/DialogTemplate.h"
#include "config/CSystemConfig.h"
#include "config/PageControls.h"

using Page = CSystemConfig;
namespace PB = ParameterBlock;

namespace {
QComboBox *list(const QWidget *page, int id) { return Control<QComboBox>(page, id); }

// Start address, length and filter time share this conversion, since each is stored in a single
// parameter byte.
PB::Byte fieldByte(const QWidget *page, int id)
{
    return PB::LowByte(PB::FieldInteger(TextOf(page, id).toStdString()));
}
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
    // An empty result means the text has no encoding; the write is then skipped, while Set still
    // goes on to the tag type and output data.
    if (const auto byte = PB::EncodeTimeInterval(TextOf(page_, Page::kTimeInterval).toStdString()))
        WriteParameterByte(session_, PB::kTimeInterval, *byte);
}

void OutputDataSettings::queryTimeInterval()
{
    PB::Byte byte = 0;
    if (ReadParameterByte(session_, PB::kTimeInterval, byte))
        SetTextOf(page_, Page::kTimeInterval, QString::number(PB::DecodeTimeInterval(byte)));
}

void OutputDataSettings::setTagType()
{
    PB::TagType type = PB::TagType::None;
    // 6C is tested first, so it wins if both boxes are checked. With neither checked, None is
    // written rather than leaving the reader's value alone.
    if (IsChecked(page_, Page::kTag6C))
        type = PB::TagType::Iso6C;
    else if (IsChecked(page_, Page::kTag6B))
        type = PB::TagType::Iso6B;
    WriteParameterByte(session_, PB::kTagType, PB::EncodeTagType(type));
}

void OutputDataSettings::queryTagType()
{
    PB::Byte byte = 0;
    if (!ReadParameterByte(session_, PB::kTagType, byte))
        return;
    const PB::TagType type = PB::DecodeTagType(byte);
    // Both boxes are set on every successful read, so a type that is neither 6C nor 6B clears them
    // both.
    SetChecked(page_, Page::kTag6C, type == PB::TagType::Iso6C);
    SetChecked(page_, Page::kTag6B, type == PB::TagType::Iso6B);
}

void OutputDataSettings::setOutputData()
{
    // Every write is made even when an earlier one failed.
    WriteParameterByte(session_, PB::kMemoryBank, PB::EncodeMemoryBank(list(page_, Page::kMemory)->currentIndex()));
    WriteParameterByte(session_, PB::kDataOutput, PB::EncodeListPosition(list(page_, Page::kDataOutput)->currentIndex()));
    WriteParameterByte(session_, PB::kStartAddress, fieldByte(page_, Page::kStartAddress));
    WriteParameterByte(session_, PB::kLength, fieldByte(page_, Page::kLength));
    const PB::Byte filter = PB::EncodeFilter(IsChecked(page_, Page::kFilter));
    WriteParameterByte(session_, PB::kFilterEnable, filter);
    // With the filter off, the time field is not sent and the reader keeps its stored filter time.
    if (PB::FilterTimeFollows(filter))
        WriteParameterByte(session_, PB::kFilterTime, fieldByte(page_, Page::kFilterTime));
}

void OutputDataSettings::queryMemoryBank()
{
    PB::Byte byte = 0;
    QComboBox *memory = list(page_, Page::kMemory);
    if (!ReadParameterByte(session_, PB::kMemoryBank, byte))
        return;
    // The decoder gets the list's length and may return nothing, in which case the selection stays
    // as it is. queryDataOutput differs: its decoder returns a position for any byte, so a
    // successful read always sets the list.
    if (const auto position = PB::DecodeMemoryBank(byte, memory->count()))
        memory->setCurrentIndex(*position);
}

void OutputDataSettings::queryDataOutput()
{
    PB::Byte byte = 0;
    QComboBox *dataOutput = list(page_, Page::kDataOutput);
    if (ReadParameterByte(session_, PB::kDataOutput, byte))
        dataOutput->setCurrentIndex(PB::DecodeListPosition(byte, dataOutput->count()));
}

void OutputDataSettings::queryFieldByte(int address, int fieldId)
{
    PB::Byte byte = 0;
    // The byte appears in decimal, so 0x10 is shown as 16.
    if (ReadParameterByte(session_, address, byte))
        SetTextOf(page_, fieldId, QString::number(byte));
}

void OutputDataSettings::queryOutputData()
{
    queryMemoryBank();
    queryDataOutput();
    queryFieldByte(PB::kStartAddress, Page::kStartAddress);
    queryFieldByte(PB::kLength, Page::kLength);
    PB::Byte filter = 0; // stays 0, filter off, when the read fails
    ReadParameterByte(session_, PB::kFilterEnable, filter);
    SetChecked(page_, Page::kFilter, PB::DecodeFilter(filter));
    // The same test as in setOutputData, so the time is read back under the condition under which
    // it is written.
    if (PB::FilterTimeFollows(filter))
        queryFieldByte(PB::kFilterTime, Page::kFilterTime);
}
