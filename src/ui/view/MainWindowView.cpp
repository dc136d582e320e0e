#include "ui/view/MainWindowView.h"

#include "ui/view/ChartView.h"
#include "ui/view/GroupFrame.h"
#include "ui/view/WheelGuard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>

#include "ui/view/WindowLooks.h"

namespace kelvix::ui {

namespace {

QColor toColor(const QVariant& v)
{
    const auto rgb = v.value<QList<int>>();
    return rgb.size() == 3 ? QColor(rgb[0], rgb[1], rgb[2]) : QColor();
}

QColor toColor(Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

void setBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setAutoFillBackground(true);
    w->setPalette(p);
}

void setForeground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    if (qobject_cast<QPushButton*>(w)) {
        // A colour the program gives a button (a request that waits) shows when it is disabled
        // too; the control text colour is the button's own, greyed while disabled.
        const QPalette own = QApplication::palette(w);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::ButtonText,
                       c == toColor(colors::ControlText) ? own.color(group, QPalette::ButtonText) : c);
    }
    w->setPalette(p);
}

// "config file (*.ini)|*.ini" becomes "config file (*.ini)".
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int k = 0; k + 1 < parts.size(); k += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[k].section(QLatin1Char('('), 0, 0).trimmed(), parts[k + 1]);
    return out.join(QStringLiteral(";;"));
}

}  // namespace

MainWindowView::MainWindowView(WindowModel& model, UserInput& input) : input_(input), model_(model)
{
    // Drop-downs and the like of every page and dialog take the wheel only while focused.
    guardValueControlsFromWheel();
    mirrors_.resize(model.elements().size());
    const Element& window = model["Form1"];
    auto* client = new QWidget;
    client->resize(window.geometry().w, window.geometry().h);
    mirrors_[window.id()] = Mirror{window.name(), window.kind(), this, false};
    byName_[window.name()] = this;
    buildChildren(model, window.name(), client);
    setWidget(client);
    setWidgetResizable(true);
    setWindowTitle(window.text());
    setWindowIcon(programIcon());
    resize(window.geometry().w + 2, window.geometry().h + 2);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    for (const auto& e : model.elements())
        if (e->kind() == Kind::Window && e->name() != window.name())
            buildTopLevel(model, *e);
    fitCaptions(client);
    for (const auto& [name, frame] : pageFrames_) {
        QWidget* page = byName_[name];
        // The designed content ends with a few pixels of margin that a page may lose to the
        // frames of its tab controls without scrolling.
        constexpr int kSlack = 8;
        if (page->childrenRect().isEmpty())
            continue;
        page->setMinimumSize(page->childrenRect().right() + 1 - kSlack, page->childrenRect().bottom() + 1 - kSlack);
    }

    keepBottomStripInSight(client, QSize(window.geometry().w, window.geometry().h));

    // Changes arrive on the engine thread; they are applied on the GUI thread in order.
    batchTimer_.setSingleShot(true);
    batchTimer_.setInterval(kBatchMs);
    connect(&batchTimer_, &QTimer::timeout, this, [this] { applyPending(); });
    subscription_ = model.subscribe([this](const Change& change) { collect(change); });
}

// On the thread that made the change. The first change of a burst starts the GUI thread's
// batch timer; the burst is shown when it runs out.
void MainWindowView::collect(const Change& change)
{
    // The raw value is never shown; the echo of the view's own input needs no repaint; and a
    // request for an immediate repaint has nothing to add: this thread never blocks the
    // window, which repaints every change it is shown.
    if (change.origin == Origin::View || change.prop == Prop::Raw || change.prop == Prop::Redraw)
        return;
    bool first = false;
    {
        const std::lock_guard lock(pendingMutex_);
        first = pending_.empty();
        pending_.push_back(Pending{change.element->id(), change.prop, change.value});
    }
    if (first)
        QMetaObject::invokeMethod(&batchTimer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void MainWindowView::applyPending()
{
    batchTimer_.stop();
    std::vector<Pending> batch;
    {
        const std::lock_guard lock(pendingMutex_);
        batch.swap(pending_);
    }
    for (const Pending& p : batch)
        apply(p.id, p.prop, p.value);
}

MainWindowView::~MainWindowView()
{
    model_.unsubscribe(subscription_);
}

QWidget* MainWindowView::widget(const QString& name) const
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

QWidget* MainWindowView::topLevel(const QString& name) const
{
    auto it = topLevels_.find(name);
    return it == topLevels_.end() ? nullptr : it->second;
}

// The status line and the controls below the pages (connection, login, the value strip, the
// configuration buttons) stay at the foot of the window when it is made smaller than designed;
// the page takes the rest and scrolls. A window narrower than designed moves the buttons of
// the right half to the right edge and the lower row of them onto a line of its own; only a
// window too narrow even for that scrolls as a whole.
void MainWindowView::keepBottomStripInSight(QWidget* client, QSize designed)
{
    design_ = designed;
    QWidget* tabs = widget(QStringLiteral("tabControl1"));
    QWidget* status = widget(QStringLiteral("label_status"));
    if (!tabs || !status)
        return;
    int stripTop = design_.height();
    for (QObject* o : client->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || w == tabs)
            continue;
        stripTop = std::min(stripTop, w->y());
        // The strip's values change every cycle: a label that paints its own background (the
        // window's) repaints alone, without the window beneath it.
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setAutoFillBackground(true);
        BottomControl b{w, w->geometry(), BottomControl::Stays};
        const bool lowerRow = w->y() > status->geometry().bottom();
        if (w == status)
            b.anchor = BottomControl::Stretches;
        else if (qobject_cast<QPushButton*>(w) && w->x() >= design_.width() / 2)
            b.anchor = lowerRow ? BottomControl::RightLowerRow : BottomControl::Right;
        else if (!lowerRow && w->x() >= status->geometry().right())
            b.anchor = BottomControl::Right;  // beside the status line (the count of "New" values)
        bottom_.push_back(b);
    }
    tabsDesign_ = tabs->geometry();
    int narrowest = 0;  // the right edge of what stays put on the lower rows
    for (const BottomControl& b : bottom_)
        if (b.anchor == BottomControl::Stays)
            narrowest = std::max(narrowest, b.design.right() + 1);
    statusLine_ = qobject_cast<QLabel*>(status);
    if (statusLine_)
        statusText_ = statusLine_->text();
    stripHeight_ = design_.height() - stripTop;
    client->setMinimumSize(narrowest + 8, stripHeight_ + kRowShift + 200);
    client->installEventFilter(this);
    client_ = client;
}

void MainWindowView::placeBottomStrip()
{
    const QSize now = client_->size();
    const int dx = now.width() - design_.width();
    const bool narrow = dx < 0;
    const int dy = now.height() - design_.height() - (narrow ? kRowShift : 0);
    if (QWidget* tabs = widget(QStringLiteral("tabControl1")))
        tabs->setGeometry(tabsDesign_.x(), tabsDesign_.y(), tabsDesign_.width() + dx, tabsDesign_.height() + dy);
    for (const BottomControl& b : bottom_) {
        QRect r = b.design.translated(0, dy);
        switch (b.anchor) {
        case BottomControl::Stays: break;
        case BottomControl::Stretches: r.setWidth(r.width() + dx); break;
        case BottomControl::Right: r.translate(dx, 0); break;
        case BottomControl::RightLowerRow: r.translate(dx, narrow ? kRowShift : 0); break;
        }
        b.widget->setGeometry(r);
    }
    showStatusText();
}

void MainWindowView::showStatusText()
{
    if (!statusLine_)
        return;
    const int room =
        statusLine_->contentsRect().width() - 2 * statusLine_->margin() - std::max(0, statusLine_->indent());
    const QString shown = statusLine_->fontMetrics().elidedText(statusText_, Qt::ElideRight, std::max(room, 0));
    statusLine_->setText(shown);
    statusLine_->setToolTip(shown == statusText_ ? QString() : statusText_);
}

// A window of its own (a help window): owned by the main window and closed with it, never
// blocking it. Closing it only hides it; the logic hears of it as a click on the element.
void MainWindowView::buildTopLevel(const WindowModel& model, const Element& e)
{
    auto* w = new QWidget(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setObjectName(e.name());
    w->setWindowTitle(e.text());
    w->setWindowIcon(programIcon());
    w->resize(e.geometry().w, e.geometry().h);
    w->setMinimumSize(e.geometry().w / 2, e.geometry().h / 2);
    w->installEventFilter(this);
    mirrors_[e.id()] = Mirror{e.name(), e.kind(), w, false};
    topLevels_[e.name()] = w;
    buildChildren(model, e.name(), w);
    fitCaptions(w);
    // The window can be made larger and smaller: a list in it keeps its margins to the
    // window's edges and so grows and shrinks with it. It opens wide enough for its longest
    // line where the screen allows (longer lines wrap).
    int wider = 0;
    for (QListWidget* list : w->findChildren<QListWidget*>(Qt::FindDirectChildrenOnly)) {
        for (int k = 0; k < list->count(); ++k)
            wider = std::max(
                wider, list->fontMetrics().boundingRect(QRect(), Qt::TextExpandTabs, list->item(k)->text()).width() +
                           2 * list->frameWidth() + 16 + list->verticalScrollBar()->sizeHint().width() - list->width());
        list->setProperty("kelvixMargins", QRect(list->x(), list->y(), w->width() - list->x() - list->width(),
                                                 w->height() - list->y() - list->height()));
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && wider > 0)
        w->resize(std::max(w->width(), std::min(w->width() + wider, screen->availableGeometry().width() - 40)),
                  w->height());
    // Escape closes it like its close button: hidden, and the logic told.
    auto* escape = new QAction(w);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, w, &QWidget::close);
    w->addAction(escape);
    w->setVisible(e.visible());
}

void MainWindowView::followTopLevelSize(QWidget* window)
{
    for (QListWidget* list : window->findChildren<QListWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect margins = list->property("kelvixMargins").toRect();
        list->setGeometry(margins.x(), margins.y(), std::max(0, window->width() - margins.x() - margins.width()),
                          std::max(0, window->height() - margins.y() - margins.height()));
    }
}

void MainWindowView::buildChildren(const WindowModel& model, const QString& parent, QWidget* into)
{
    for (const Element* child : model.childrenOf(parent)) {
        QWidget* w = create(*child, into);
        if (!w)
            continue;
        mirrors_[child->id()] = Mirror{child->name(), child->kind(), w, child->multiLine()};
        byName_[child->name()] = w;
        buildChildren(model, child->name(), w);
        if (child->kind() == Kind::TabControl)
            applyPages(mirrors_[child->id()], child->pages());
    }
}

QWidget* MainWindowView::create(const Element& e, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (e.kind()) {
    case Kind::Window: return nullptr;
    case Kind::TabControl: {
        auto* tabs = new QTabWidget(parent);
        // The designed tab row fits the window's width with compact tabs in a narrower face.
        // The style sheet is the tab row's alone: set on the tab widget, it would put every
        // widget of every page under the style-sheet style, which looks each one up in the
        // sheet whenever it paints (most of the cost of painting a new value).
        tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; }"));
        QFont narrow = tabs->font();
        narrow.setStretch(QFont::SemiCondensed);
        tabs->tabBar()->setFont(narrow);
        w = tabs;
        break;
    }
    case Kind::TabPage: {
        // Owned by its tab widget once added. The page scrolls when the font in use makes its
        // content taller than the tab control leaves room for.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        w = new QWidget;
        w->setAutoFillBackground(false);
        scroll->setWidget(w);
        pageFrames_[e.name()] = scroll;
        pageTexts_[e.name()] = e.text();
        break;
    }
    case Kind::GroupBox: w = new GroupFrame(e.text(), parent); break;
    case Kind::Label: {
        auto* l = new QLabel(e.text(), parent);
        l->setTextFormat(Qt::PlainText);  // device texts are shown as they are, never as markup
        if (e.centred())
            l->setAlignment(Qt::AlignCenter);
        if (e.accessibleName())
            l->setAccessibleName(*e.accessibleName());
        l->setWordWrap(e.geometry().h > 24);  // notes laid out over several lines
        // A label in a group paints its own background (the group's colour): a new value then
        // repaints the label alone, not the group frame beneath it.
        if (dynamic_cast<GroupFrame*>(parent))
            l->setAutoFillBackground(true);
        w = l;
        break;
    }
    case Kind::Panel:
        w = new QFrame(parent);
        static_cast<QFrame*>(w)->setFrameShape(QFrame::Box);
        break;
    case Kind::TextBox:
        if (e.multiLine()) {
            auto* t = new QPlainTextEdit(parent);
            t->setReadOnly(e.readOnly());
            t->setPlainText(e.lines().join(QLatin1Char('\n')));
            w = t;
        } else {
            auto* t = new QLineEdit(e.text(), parent);
            t->setReadOnly(e.readOnly());
            if (e.password())
                t->setEchoMode(QLineEdit::Password);
            w = t;
        }
        break;
    case Kind::ComboBox: {
        auto* c = new QComboBox(parent);
        c->addItems(e.items());
        c->setCurrentIndex(e.selectedIndex());
        w = c;
        break;
    }
    case Kind::CheckBox: {
        auto* c = new QCheckBox(e.text(), parent);
        c->setChecked(e.checked());
        w = c;
        break;
    }
    case Kind::Button: w = new QPushButton(e.text(), parent); break;
    case Kind::LinkLabel: {
        auto* l = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(e.text().toHtmlEscaped()), parent);
        w = l;
        break;
    }
    case Kind::ProgressBar: {
        auto* p = new QProgressBar(parent);
        p->setRange(e.minimum(), e.maximum());
        p->setValue(e.value());
        w = p;
        break;
    }
    case Kind::ListBox: {
        auto* l = new QListWidget(parent);
        l->addItems(e.lines());
        w = l;
        break;
    }
    case Kind::Chart: w = new ChartView(e.name(), parent); break;
    case Kind::Picture: {
        auto* l = new QLabel(parent);
        l->setPixmap(picture(e.text(), QSize(e.geometry().w, e.geometry().h)));
        l->setAlignment(Qt::AlignCenter);
        w = l;
        break;
    }
    }
    const Rect& g = e.geometry();
    if (g.w > 0 && e.kind() != Kind::TabPage)
        w->setGeometry(g.x, g.y, g.w, g.h);
    w->setObjectName(e.name());
    if (auto* list = qobject_cast<QListWidget*>(w); list && !e.enabled()) {
        // A list that only shows text (help texts): nothing to select or focus, but it stays
        // readable and scrollable instead of greyed out. Long lines wrap at the list's width,
        // so it never needs scrolling sideways.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        list->setWordWrap(true);
        list->setTextElideMode(Qt::ElideNone);
        list->setResizeMode(QListView::Adjust);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    } else {
        w->setEnabled(e.enabled());
    }
    if (!e.toolTip().isEmpty())
        w->setToolTip(e.toolTip());
    if (!e.visible())
        w->setVisible(false);
    if (e.kind() == Kind::Label || e.kind() == Kind::Panel || e.kind() == Kind::TextBox) {
        if (e.backColor() != colors::Control || e.kind() != Kind::Label)
            setBackground(w, toColor(e.backColor()));
    }
    connectInput(e, w);
    return w;
}

void MainWindowView::connectInput(const Element& e, QWidget* w)
{
    const QString name = e.name();
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        connect(b, &QPushButton::clicked, this, [this, name] { input_.click(name); });
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        connect(c, &QCheckBox::clicked, this, [this, name](bool on) {
            input_.checkedChanged(name, on);
            input_.click(name);
        });
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        connect(c, &QComboBox::activated, this, [this, name](int k) { input_.selectionChanged(name, k); });
    } else if (auto* t = qobject_cast<QLineEdit*>(w)) {
        connect(t, &QLineEdit::textEdited, this, [this, name](const QString& s) { input_.textEdited(name, s); });
        t->installEventFilter(this);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // The logic needs to know which page is on screen (the trend chart acts on its first showing).
        connect(tabs, &QTabWidget::currentChanged, this, [this, name](int k) { input_.selectionChanged(name, k); });
    } else if (e.kind() == Kind::LinkLabel) {
        connect(static_cast<QLabel*>(w), &QLabel::linkActivated, this, [this, name] { input_.click(name); });
    }
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize)
        placeBottomStrip();
    auto* topLevel = qobject_cast<QWidget*>(watched);
    if (topLevel && (!topLevel->isWindow() || !topLevels_.count(topLevel->objectName())))
        topLevel = nullptr;
    if (topLevel && event->type() == QEvent::Close) {
        event->ignore();
        topLevel->hide();
        input_.click(topLevel->objectName());
        return true;
    }
    if (topLevel && event->type() == QEvent::Resize)
        followTopLevelSize(topLevel);

    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            input_.keyDown(watched->objectName(), 13);
            return true;  // handled: no beep, no default button
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void MainWindowView::applyPages(Mirror& m, const QStringList& pages)
{
    auto* tabs = static_cast<QTabWidget*>(m.widget);
    const int current = tabs->currentIndex();
    QWidget* currentPage = tabs->currentWidget();
    {
        // The page row is rebuilt silently; only the page shown afterwards is reported.
        const QSignalBlocker quiet(tabs);
        while (tabs->count() > 0)
            tabs->removeTab(0);
        for (const QString& page : pages)
            if (QWidget* p = widget(page))
                tabs->addTab(pageFrames_.count(page) ? pageFrames_[page] : p, pageTexts_[page]);
        const int again = currentPage ? tabs->indexOf(currentPage) : -1;
        tabs->setCurrentIndex(again >= 0 ? again : std::max(0, std::min(current, tabs->count() - 1)));
    }
    if (tabs->currentIndex() >= 0)
        input_.selectionChanged(m.name, tabs->currentIndex());
}

void MainWindowView::apply(int id, Prop prop, const QVariant& value)
{
    if (id < 0 || id >= static_cast<int>(mirrors_.size()))
        return;
    Mirror& m = mirrors_[id];
    QWidget* w = m.widget;
    if (!w)
        return;
    switch (prop) {
    case Prop::Text: {
        const QString text = value.toString();
        if (m.kind == Kind::Window)
            w->setWindowTitle(text);
        else if (w == statusLine_) {
            statusText_ = text;
            showStatusText();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(m.kind == Kind::LinkLabel ? QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped())
                                                 : text);
            // A device value longer than its room (a number of many digits) is not cut.
            if (!l->wordWrap() && qobject_cast<QGroupBox*>(l->parentWidget()) && !m.valueFit.fits(l, text))
                fitValueLabel(l, {text});
        } else if (auto* t = qobject_cast<QLineEdit*>(w)) {
            if (t->text() != text)
                t->setText(text);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setText(text);
            if (auto* push = qobject_cast<QPushButton*>(b))
                fitButtonText(push);  // a text the program sets while it runs ("Write pending…")
        } else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(text);
        else if (m.kind == Kind::TabPage)
            pageTexts_[m.name] = text;
        break;
    }
    case Prop::Raw:     // not shown
    case Prop::Redraw:  // (not collected)
        break;
    case Prop::BackColor: setBackground(w, toColor(value)); break;
    case Prop::ForeColor: setForeground(w, toColor(value)); break;
    case Prop::Enabled: setEnabled(w, value.toBool()); break;
    case Prop::Visible:
        w->setVisible(value.toBool());
        if (value.toBool() && w->isWindow() && w != this) {
            w->raise();
            w->activateWindow();
        }
        break;
    case Prop::ToolTip: w->setToolTip(value.toString()); break;
    case Prop::ReadOnly:
        if (auto* t = qobject_cast<QLineEdit*>(w))
            t->setReadOnly(value.toBool());
        break;
    case Prop::Checked:
        if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setChecked(value.toBool());
        break;
    case Prop::Items:
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            QSignalBlocker block(c);
            c->clear();
            c->addItems(value.toStringList());
            c->setCurrentIndex(-1);
            fitValueToEntries(c);
        }
        break;
    case Prop::SelectedIndex:
        if (auto* c = qobject_cast<QComboBox*>(w))
            c->setCurrentIndex(value.toInt());
        break;
    case Prop::Pages: applyPages(m, value.toStringList()); break;
    case Prop::Range:
        if (auto* p = qobject_cast<QProgressBar*>(w)) {
            const auto r = value.value<QList<int>>();
            if (r.size() == 2)
                p->setRange(r[0], r[1]);
        }
        break;
    case Prop::Value:
        if (auto* p = qobject_cast<QProgressBar*>(w))
            p->setValue(value.toInt());
        break;
    case Prop::Marquee:
        if (auto* p = qobject_cast<QProgressBar*>(w))
            value.toBool() ? p->setRange(0, 0) : p->setRange(0, 100);
        break;
    case Prop::AppendLine:
        if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
            // Trace lines are stamped with the time of day they are shown (milliseconds), so
            // delays and time-outs can be read off them.
            if (m.name == QLatin1String("textBox_debug"))
                t->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + value.toString());
            else
                t->appendPlainText(value.toString());
            t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
        } else if (auto* l = qobject_cast<QListWidget*>(w)) {
            l->addItem(value.toString());
        }
        break;
    case Prop::Clear:
        if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            t->clear();
        else if (auto* l = qobject_cast<QListWidget*>(w))
            l->clear();
        break;
    case Prop::ChartReplace:
    case Prop::ChartAppend:
    case Prop::ChartTrim:
    case Prop::SeriesVisible:
    case Prop::AxisRange:
    case Prop::XWindow:
    case Prop::XWindowStart:
        if (auto* c = qobject_cast<ChartView*>(w))
            c->apply(prop, value);
        break;
    }
}

// A control that holds the keyboard focus and becomes disabled (the login field after a
// login) would hand the focus to the next control in the chain, which may be a button acting
// on the device; the focus goes to the page tabs instead.
void MainWindowView::setEnabled(QWidget* w, bool on)
{
    if (!on && (w->hasFocus() || focusWidget() == w)) {
        if (auto* tabs = qobject_cast<QTabWidget*>(widget(QStringLiteral("tabControl1"))))
            tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    }
    w->setEnabled(on);
}

void MainWindowView::askMessage(const MessageBoxRequest& request, std::function<void(DialogResult)> reply)
{
    QMetaObject::invokeMethod(
        this,
        [this, request, reply] {
            applyPending();  // what the logic showed before it asked is on screen behind the box
            QMessageBox box(this);
            box.setWindowTitle(request.caption);
            box.setText(request.text);
            switch (request.icon) {
            case Icon::Error: box.setIcon(QMessageBox::Critical); break;
            case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
            case Icon::Information: box.setIcon(QMessageBox::Information); break;
            case Icon::None: break;
            }
            if (request.buttons == Buttons::YesNo) {
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                reply(box.exec() == QMessageBox::Yes ? DialogResult::Yes : DialogResult::No);
            } else {
                box.setStandardButtons(QMessageBox::Ok);
                box.exec();
                reply(DialogResult::OK);
            }
        },
        Qt::QueuedConnection);
}

void MainWindowView::askFile(const FileDialogRequest& request, std::function<void(std::optional<QString>)> reply)
{
    QMetaObject::invokeMethod(
        this,
        [this, request, reply] {
            applyPending();
            QFileDialog dialog(this);
            dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            dialog.setNameFilter(qtFilter(request.filter));
            dialog.setDefaultSuffix(request.defaultExtension);
            if (!request.initialDirectory.isEmpty())
                dialog.setDirectory(request.initialDirectory);
            dialog.selectFile(request.defaultName);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                reply(dialog.selectedFiles().front());
            else
                reply(std::nullopt);
        },
        Qt::QueuedConnection);
}

void MainWindowView::closeEvent(QCloseEvent* event)
{
    if (onClose)
        onClose();
    event->accept();
}

}  // namespace kelvix::ui
