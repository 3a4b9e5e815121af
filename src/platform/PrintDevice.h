#pragma once
// The default printer. Printing goes through this device so that tests can
// record what would be printed; the real one uses QPrinter and gives up at
// once when the machine has no printer.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace zol {

class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // Prints the lines as one job on the default printer, one printed line
    // per item (tabs expanded), starting a new page when one is full. False
    // when there is no printer or the job failed.
    virtual bool PrintLines(const QString& jobName, const QStringList& lines);
};

class RecordingPrintDevice : public PrintDevice {
public:
    struct Job {
        QString name;
        QStringList lines;
    };
    bool PrintLines(const QString& jobName, const QStringList& lines) override;
    QList<Job> jobs;
    bool succeed = true;
};

PrintDevice& printDevice();
void setPrintDevice(std::unique_ptr<PrintDevice> d);  // nullptr restores the real printer

}  // namespace zol
