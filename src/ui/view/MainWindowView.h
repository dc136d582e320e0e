#pragma once
// The Qt window: builds one widget per element of the window model, mirrors every change
// the model announces (queued onto the GUI thread in batches) and reports user input. It
// never reads the model after it was built.

#include "ui/model/Dialogs.h"
#include "ui/model/UserInput.h"
#include "ui/model/WindowModel.h"
#include "ui/view/WindowLooks.h"

#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

class QTabWidget;

class QLabel;

namespace kelvix::ui {

class MainWindowView : public QScrollArea {
    Q_OBJECT
public:
    MainWindowView(WindowModel& model, UserInput& input);
    ~MainWindowView() override;

    // Dialogs, shown modally on the GUI thread; the reply is called with the answer.
    void askMessage(const MessageBoxRequest& request, std::function<void(DialogResult)> reply);
    void askFile(const FileDialogRequest& request, std::function<void(std::optional<QString>)> reply);

    QWidget* widget(const QString& name) const;
    // How long the changes of one burst are gathered before they are shown together: the
    // changes of one main cycle then cost one repaint, not one per change.
    static constexpr int kBatchMs = 20;
    // The window's own top-level windows besides the main one (help windows), by element name.
    QWidget* topLevel(const QString& name) const;
    // Called once the window is being closed by the user.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mirror {
        QString name;
        Kind kind;
        QWidget* widget = nullptr;
        bool multiLine = false;
        ValueFit valueFit{};  // labels: whether the values shown have room
    };

    QWidget* create(const Element& e, QWidget* parent);
    void buildChildren(const WindowModel& model, const QString& parent, QWidget* into);
    struct Pending {
        int id;
        Prop prop;
        QVariant value;
    };
    void collect(const Change& change);
    void applyPending();
    void apply(int id, Prop prop, const QVariant& value);
    void applyPages(Mirror& m, const QStringList& pages);
    void connectInput(const Element& e, QWidget* w);
    void buildTopLevel(const WindowModel& model, const Element& e);
    void followTopLevelSize(QWidget* window);
    void keepBottomStripInSight(QWidget* client, QSize designed);
    void placeBottomStrip();
    // The status line shows as much of its text as its width holds, cut with "…", and the
    // whole text as its tool tip.
    void showStatusText();
    void setEnabled(QWidget* w, bool on);

    UserInput& input_;
    int subscription_ = 0;
    // Changes announced on the engine thread and not yet shown, in their order.
    std::mutex pendingMutex_;
    std::vector<Pending> pending_;
    QTimer batchTimer_;
    WindowModel& model_;
    std::vector<Mirror> mirrors_;  // by element id
    std::unordered_map<QString, QString> pageTexts_;
    std::unordered_map<QString, QWidget*> byName_;
    std::unordered_map<QString, QWidget*> topLevels_;
    std::unordered_map<QString, QWidget*> pageFrames_;  // the scrolling frame of each tab page

    // The controls below the pages, with their designed places and how they follow the size.
    struct BottomControl {
        QWidget* widget;
        QRect design;
        enum Anchor : std::uint8_t { Stays, Stretches, Right, RightLowerRow } anchor;
    };
    static constexpr int kRowShift = 34;  // a narrow window's extra line for the lower buttons
    QWidget* client_ = nullptr;
    QSize design_;
    QRect tabsDesign_;
    int stripHeight_ = 0;
    std::vector<BottomControl> bottom_;
    QLabel* statusLine_ = nullptr;
    QString statusText_;
};

}  // namespace kelvix::ui
