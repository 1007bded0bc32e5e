#pragma once

class QWidget;
class ReaderSession;

// The silent steps of the working-mode Set and Query: time interval, tag type
// and output data (memory bank, data output, start address, length, filter).
// Results are not reported; a failed read leaves its control as it was, except
// the Filter check box, which a failed read clears.
class OutputDataSettings {
public:
    OutputDataSettings(ReaderSession &session, QWidget *page) : session_(session), page_(page) {}

    void Set();   // time interval, tag type, output data, in this order
    void Query(); // the same steps reading back

private:
    void setTimeInterval();
    void queryTimeInterval();
    void setTagType();
    void queryTagType();
    void setOutputData();
    void queryOutputData();
    void queryMemoryBank();
    void queryDataOutput();
    void queryFieldByte(int address, int fieldId);

    ReaderSession &session_;
    QWidget *page_;
};
