#pragma once

#include "Model/Diagnostics/ScanLog.h"
#include "Model/Types/HostApp.h"
#include "Platform/OncePerPass.h"
#include "Views/Kit/Screen.h"

#include <functional>
#include <memory>
#include <optional>

class MeasurementStop;

class CardSection;
class Label;
class Page;
class PluginStore;
class ProblemFinder;
class QComboBox;
class QPushButton;
class RowDivider;
class ValueRow;

// The Find Problem Plugin screen: the host that will not open, what its own scan log says (step 1), and the search
// by halving (step 2) with the card that stops it. The search belongs to ProblemFinder and outlives the screen;
// the screen keeps only the hosts offered, the picker's choice and the log it read.
class ProblemFinderView : public Screen {
    Q_OBJECT

public:
    // Reads a host's scan log; runs on a worker thread.
    using LogReader = std::function<std::optional<ScanLogResult>(const HostApp &, const QList<PluginItem> &)>;

    // Without a finder the process's one is used (a saved search is restored then).
    explicit ProblemFinderView(PluginStore &store, ProblemFinder *finder = nullptr, QWidget *parent = nullptr);
    ~ProblemFinderView() override;

    void setLogReader(LogReader reader) { m_readLog = std::move(reader); }

    // Presentation state, for tests.
    const QList<HostApp> &hosts() const { return m_hosts; }
    const std::optional<QString> &pickedID() const { return m_appID; }
    const std::optional<ScanLogResult> &log() const { return m_log; }
    std::optional<HostApp> app() const;
    int refreshCount() const { return m_refreshCount; }
    QComboBox *picker() const { return m_picker; }
    Page *page() const { return m_page; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRefresh() { m_refreshPass.request(); }
    void refresh();
    void pick(int index);
    void itemsArrived();
    void readLog(bool forgetOld);
    void fillPicker();
    QWidget *buildStep1();
    QWidget *buildStep2();
    void replaceContent(QWidget *&holder, CardSection *section, QWidget *content);

    PluginStore &m_store;
    ProblemFinder &m_finder;
    LogReader m_readLog;
    // Stops the default reader's reading of bundles when the application quits or the screen goes.
    std::shared_ptr<MeasurementStop> m_logStop;

    QList<HostApp> m_hosts;
    std::optional<QString> m_appID;
    std::optional<ScanLogResult> m_log;
    quint64 m_logGeneration = 0;

    Page *m_page;
    CardSection *m_hostCard;
    Label *m_wontOpen;
    QComboBox *m_picker;
    RowDivider *m_loadsDivider;
    ValueRow *m_loadsRow;
    Label *m_loadsValue;
    CardSection *m_step1;
    QWidget *m_step1Content = nullptr;
    CardSection *m_step2;
    QWidget *m_step2Content = nullptr;
    CardSection *m_stopCard;
    QPushButton *m_stopButton;

    OncePerPass m_refreshPass{this, [this] { refresh(); }};
    int m_refreshCount = 0;
};
