// The paged list on the model, for rows of one action: a reader meets every row listed, a press
// of any kind opens one record at a time, a reload keeps the keyboard's row and the scroll place,
// and the rows are painted as their records look.
#include "accessible_tree.h"
#include "app/core/api_client.h"
#include "app/core/providers.h"
#include "app/screens/paged_list.h"
#include "inventory_ui_fixture.h"
#include "kit/ui/action.h"
#include "kit/ui/keyed_list_view.h"
#include "kit/ui/refresh_control.h"
#include "list_rows.h"
#include "test_registry.h"

#include <QAccessibleTableCellInterface>
#include <QCoroSignal>
#include <QScrollBar>

using inventory_ui_test::InventoryUi;

namespace paged_model_test {

// A record of the list: a note with an id, a title and whether it is marked.
struct Note {
    qint64 id = 0;
    QString title;
    bool marked = false;
    qint64 key() const { return id; }
    friend bool operator==(const Note&, const Note&) = default;
};

using Notes = PagedList<Note, paged_list::ModelRows>;

// A marked note's card is filled with this.
const QColor kMarkColor{0xC0, 0x20, 0x30};
constexpr int kInset = 10;

paged_list::RowLook noteLook(const Note& note) {
    paged_list::RowLook look;
    look.texts << paged_list::RowText{note.title, 14, QFont::DemiBold, Qt::black};
    look.end << paged_list::RowText{QStringLiteral("#%1").arg(note.id), 12, QFont::Normal, Qt::darkGray};
    if (note.marked) look.tint = kMarkColor;
    return look;
}

// Pages of notes, as many and as marked as asked, from ids first onward.
struct NotePages {
    int perPage = 30;
    int pages = 1;
    qint64 first = 1;
    QString suffix = {};
    kit_test::Answer answer(const kit_test::Request& request) const {
        const int page = request.queryValue(QStringLiteral("page")).toInt();
        boost::json::array items;
        for (int i = 0; i < perPage; ++i) {
            const qint64 id = first + (page - 1) * perPage + i;
            items.push_back(boost::json::object{{"id", id}, {"name", QStringLiteral("Note %1%2").arg(id).arg(suffix).toStdString()}});
        }
        return kit_test::Answer::json(200, boost::json::object{{"items", items}, {"has_more", page < pages}, {"page", page}});
    }
};

QCoro::Task<PageOf<Note>> fetchNotes(std::shared_ptr<ApiClient> api, int page) {
    const ApiClient::Query query{{QStringLiteral("page"), page}};
    const boost::json::object answer = co_await api->get(QStringLiteral("notes"), query);
    co_return PageOf<Note>::fromJson(answer, [](const boost::json::object& json) {
        const IdName read = IdName::fromJson(json);
        return Note{read.id, read.name, read.id % 5 == 0};
    });
}

// Lets a test end an opening when it chooses.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

QCoro::Task<> waitAt(Gate* gate) { co_await qCoro(gate, &Gate::opened); }

struct NotesPage {
    InventoryUi ui;
    Gate gate;
    QStringList opened;  // the titles of the notes opened, in order
    kit::ui::Actions* openings = nullptr;
    Notes* list = nullptr;

    explicit NotesPage(NotePages pages) {
        ui.app.service.on("GET", QStringLiteral("notes"), [pages](const kit_test::Request& r) { return pages.answer(r); });
        auto* header = new QLabel(QStringLiteral("Notes header"));
        header->setFixedHeight(40);
        auto* page = new QWidget;
        openings = new kit::ui::Actions(page);
        list = new Notes(ui.container(),
                         {
                             .load = [this](int page) { return fetchNotes(ui.container().read(providers::apiClientProvider), page); },
                             .header = header,
                             .emptyText = QStringLiteral("No notes."),
                             .name = QStringLiteral("Notes"),
                             .look = &noteLook,
                             .open = [this](Note note) -> QCoro::Task<> {
                                 opened << note.title;
                                 return waitAt(&gate);
                             },
                             .openings = openings,
                             .rowInset = QMargins(kInset, 0, kInset, 0),
                         },
                         page);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        ui.show(page);
    }
    kit::ui::KeyedListView* view() const { return list->view(); }
    QStringList rows() { return kit_test::listRows(ui.window.get(), QStringLiteral("Notes")); }
    bool listed(qsizetype count) {
        return ui.waitFor([&] { return !list->state().loading && qsizetype(list->state().items.size()) == count; });
    }
    QAccessibleInterface* reader() { return kit_test::findAccessible(ui.window.get(), QAccessible::List, QStringLiteral("Notes")); }
};

}  // namespace paged_model_test

using namespace paged_model_test;

class PagedModelListTest : public QObject {
    Q_OBJECT
private slots:
    // Every row listed is an item of the list, in order and "N of M", not only those in view;
    // a page added below adds its rows, and a record changed here renames its item.
    void aReaderMeetsEveryRowListed() {
        NotesPage page(NotePages{.pages = 2});
        QVERIFY(page.listed(30));
        QScrollBar* bar = page.view()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(page.listed(60));
        QAccessibleInterface* list = page.reader();
        QVERIFY(list);
        QCOMPARE(list->childCount(), 60);
        QCOMPARE(list->tableInterface()->rowCount(), 60);
        QAccessibleInterface* last = list->child(59);
        QCOMPARE(last->text(QAccessible::Name), QStringLiteral("Note 60, #60"));
        QCOMPARE(static_cast<QAccessibleTableCellInterface*>(last->interface_cast(QAccessible::TableCellInterface))->rowIndex(), 59);
        // The header stands before the list, not among its rows.
        QAccessibleInterface* frame = list->parent();
        QCOMPARE(frame->child(0)->text(QAccessible::Name), QStringLiteral("Notes header"));
        QCOMPARE(frame->indexOfChild(list), 1);

        page.list->setRow(Note{7, QStringLiteral("Note 7 read"), false});
        QCOMPARE(list->child(6)->text(QAccessible::Name), QStringLiteral("Note 7 read, #7"));
        QCOMPARE(page.rows().size(), 60);
    }

    // A click, Return on the keyboard's row, or a reader's press opens that note; while it opens
    // no row takes another press of any kind, and once it has ended the rows take presses again.
    void aPressOpensOneNoteAtATime_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a click") << "click";
        QTest::newRow("Return") << "return";
        QTest::newRow("a reader's press") << "reader";
    }
    void aPressOpensOneNoteAtATime() {
        QFETCH(QString, how);
        NotesPage page(NotePages{});
        QVERIFY(page.listed(30));
        QCoreApplication::processEvents();
        const auto press = [&](int place) {
            if (how == u"click") return kit_test::pressRow(page.ui.window.get(), QStringLiteral("Notes"), page.rows().value(place));
            if (how == u"return") {
                page.view()->setFocus(Qt::OtherFocusReason);
                page.view()->setCurrentRow(place);
                QTest::keyClick(page.view(), Qt::Key_Return);
                return true;
            }
            QAccessibleInterface* row = page.reader()->child(place);
            return row && kit_test::activate(row);
        };
        QVERIFY(press(2));
        QCOMPARE(page.opened, QStringList{"Note 3"});
        QVERIFY(page.openings->running());
        QVERIFY(!page.list->model()->rowsEnabled());
        // Asked again meanwhile, of another row too: nothing more opens.
        press(2);
        press(4);
        QTest::keyClick(page.view(), Qt::Key_Return);
        kit_test::activate(page.reader()->child(4));
        QCOMPARE(page.opened, QStringList{"Note 3"});

        emit page.gate.opened();
        QVERIFY(page.ui.waitFor([&] { return !page.openings->running(); }));
        QVERIFY(page.list->model()->rowsEnabled());
        QVERIFY(press(4));
        QCOMPARE(page.opened, (QStringList{"Note 3", "Note 5"}));
        emit page.gate.opened();
        QVERIFY(page.ui.waitFor([&] { return !page.openings->running(); }));
    }

    // A reload lists page 1 again in place of the rows: the keyboard's row follows its note (shown
    // with its new title) and the rows in view stay where they stood, though a note came above.
    void aReloadKeepsTheKeyboardsRowAndTheScroll() {
        NotesPage page(NotePages{});
        QVERIFY(page.listed(30));
        QCoreApplication::processEvents();
        page.view()->setFocus(Qt::OtherFocusReason);
        page.view()->setCurrentRow(15);
        QScrollBar* bar = page.view()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        const QModelIndex top = page.view()->indexAt(QPoint(page.view()->viewport()->width() / 2, 2));
        QVERIFY(top.isValid() && top.row() > 3);
        const QString topNote = top.data().toString();
        const int topY = page.view()->visualRect(top).top();

        page.ui.app.service.on("GET", QStringLiteral("notes"),
                               [](const kit_test::Request& r) { return NotePages{.perPage = 31, .first = 0, .suffix = QStringLiteral(" again")}.answer(r); });
        kit_test::await(page.list->reload());
        QVERIFY(page.listed(31));
        QCoreApplication::processEvents();
        QCOMPARE(page.rows().value(page.view()->currentRow()), QStringLiteral("Note 16 again, #16"));
        QVERIFY(page.view()->hasFocus());
        const QModelIndex nowTop = page.view()->indexAt(QPoint(page.view()->viewport()->width() / 2, 2));
        QCOMPARE(nowTop.data().toString(), QString(topNote).replace(u',', QStringLiteral(" again,")));
        QCOMPARE(page.view()->visualRect(nowTop).top(), topY);
    }

    // What the look says is what shows: a marked note's card is filled inside the row's inset,
    // the others are not.
    void rowsArePaintedAsTheyLook() {
        NotesPage page(NotePages{.perPage = 6});
        QVERIFY(page.listed(6));
        QCoreApplication::processEvents();
        const QImage shot = page.view()->viewport()->grab().toImage();
        const auto at = [&](int place, int x) {
            const QRect row = page.view()->visualRect(page.list->model()->index(place));
            return shot.pixelColor(QPoint(x, row.center().y()) * shot.devicePixelRatio()).rgb();
        };
        QCOMPARE(page.list->lookOf(4).tint, kMarkColor);  // note 5
        QCOMPARE(at(4, kInset + 6), kMarkColor.rgb());
        QCOMPARE(at(4, page.view()->viewport()->width() - kInset - 6), kMarkColor.rgb());
        QVERIFY(at(4, kInset / 2) != kMarkColor.rgb());
        QVERIFY(at(3, kInset + 6) != kMarkColor.rgb());
    }
};

MOXA_TEST(PagedModelListTest);
#include "tst_paged_model_list.moc"
