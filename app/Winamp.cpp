// Remote control of the media player, over MPRIS on the session bus.
#include "app/Main.h"

#include "platform/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "settings/Options.h"

#include <QAction>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kSeekStretch = 100; // pixels of panel 1 that seek, one per percent
constexpr int kNoticeMs = 5000;   // how long panel 2 says that the player did not answer

QString PlayerSetting() {
    return frmOptions ? frmOptions->edWinAmp->text() : QString();
}

void ReportCouldNotPlay(TfrmMain& main, const QString& program, const QString& why) {
    ShowMessageBox(&main,
                   StringsFormat("330", "The player '%s' could not play the file: %s",
                                 {QFileInfo(program).fileName(), why}),
                   AppCaption, MsgIcon::Error);
}

// A player that cannot start, or ends at once, is named with the last thing it printed, else
// with how it ended. One that ended well had never come to take the file.
void ReportStartFailure(TfrmMain& main, const QString& program, const QString& reason,
                        int exitStatus) {
    QString why = reason;
    if (exitStatus == 0)
        why = reason.isEmpty()
                  ? StringsText("404", "it ended at once without taking the file")
                  : StringsFormat("405", "it ended at once without taking the file (%s)", {reason});
    else if (why.isEmpty())
        why = StringsFormat("331", "exit status %d", {exitStatus});
    ReportCouldNotPlay(main, program, why);
}

// A running player that dropped the file given to it, or ended, is named with what it printed
// about it, else with what it did.
void ReportNotPlayed(TfrmMain& main, const QString& program, const QString& reason, bool ended) {
    QString why = reason;
    if (why.isEmpty())
        why = ended ? StringsText("403", "it ended at once without saying why")
                    : StringsText("402", "it stopped at once without saying why");
    ReportCouldNotPlay(main, program, why);
}

// "mm:ss", with more digits for the minutes when they need them.
QString MinutesSeconds(qint64 seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

// Panel 1 is a bar with a border while a player is watched, else flat like a text panel. Both
// looks keep the height of the taller one, so that the status bar never changes height.
void SetPanel1Bordered(TfrmMain& main, bool bordered) {
    static const QString flat =
        QStringLiteral("QProgressBar { border: none; background: transparent; }");
    const QString sheet = bordered ? QString() : flat;
    QProgressBar* panel = main.StatusPanel1;
    if (panel->styleSheet() == sheet)
        return;
    panel->setMinimumHeight(std::max(panel->minimumHeight(), panel->sizeHint().height()));
    panel->setStyleSheet(sheet);
    panel->setMinimumHeight(std::max(panel->minimumHeight(), panel->sizeHint().height()));
}

void SetPanel1(TfrmMain& main, const QString& text, int bar) {
    if (main.StatusPanel1->format() != text)
        main.StatusPanel1->setFormat(text);
    if (main.StatusPanel1->value() != bar)
        main.StatusPanel1->setValue(bar);
}

// A title wider than the panel ends in "…"; the panel's hint holds all of it. Titles are
// shown as they are, never as markup.
void SetPanel2(TfrmMain& main, const QString& text) {
    QLabel* panel = main.StatusPanel2;
    if (panel->textFormat() != Qt::PlainText)
        panel->setTextFormat(Qt::PlainText);
    const QString shown =
        panel->isVisible()
            ? panel->fontMetrics().elidedText(text, Qt::ElideRight, panel->contentsRect().width())
            : text;
    if (panel->text() != shown)
        panel->setText(shown);
    if (panel->toolTip() != text)
        panel->setToolTip(text);
}

void EnablePlayerCommands(TfrmMain& main, bool play, bool pause, bool stop) {
    main.mPlay->setEnabled(play);
    main.pTrPlay->setEnabled(play);
    main.mPause->setEnabled(pause);
    main.pTrPause->setEnabled(pause);
    main.mStop->setEnabled(stop);
    main.pTrStop->setEnabled(stop);
}

// Faded rather than coloured, as the styles give the status bar's texts their own colour.
void GreyPanel(QWidget* panel, bool grey) {
    constexpr qreal kGreyOpacity = 0.45;
    panel->setEnabled(!grey);
    if (grey == (panel->graphicsEffect() != nullptr))
        return;
    if (grey) {
        auto* faded = new QGraphicsOpacityEffect(panel);
        faded->setOpacity(kGreyOpacity);
        panel->setGraphicsEffect(faded); // which takes it
    } else {
        panel->setGraphicsEffect(nullptr);
    }
}

// What of the player's state a word about it outlasts: its position goes on while it plays.
QString StateForNotice(const MediaPlayerState& s) {
    return QStringList{QString::number(s.found),
                       QString::number(s.answering),
                       s.service,
                       QString::number(int(s.status)),
                       s.artist,
                       s.title}
        .join(QChar(0));
}

// A word about the player is read for a while, and then stays until the player's state has
// really changed: the old state would tell that nothing happened.
bool NoticeHolds(TfrmMain& main) {
    if (main.PlayerNoticeState.isEmpty())
        return false;
    if (main.PlayerNoticeKept.hasExpired() && main.Player &&
        StateForNotice(main.Player->State()) != main.PlayerNoticeState)
        main.PlayerNoticeState.clear();
    return !main.PlayerNoticeState.isEmpty();
}

// Panels 1 and 2 are greyed while the player does not answer; a word about it is not.
void GreyPanels(TfrmMain& main, bool grey) {
    GreyPanel(main.StatusPanel1, grey);
    GreyPanel(main.StatusPanel2, grey && !NoticeHolds(main));
}

// The status bar from what the player said in the last refresh. A player that does not answer
// keeps what it said last, greyed.
void ShowPlayerState(TfrmMain& main) {
    const MediaPlayerState& s = main.Player->State();
    const bool notice = NoticeHolds(main);
    GreyPanels(main, s.found && !s.answering);
    if (!s.found) {
        EnablePlayerCommands(main, true, true, false);
        if (!notice)
            SetPanel2(main, QString());
        SetPanel1(main, QString(), 0);
        SetPanel1Bordered(main, false);
        return;
    }
    SetPanel1Bordered(main, true);

    const QString title = s.artist.isEmpty() || s.title.isEmpty()
                              ? s.artist + s.title
                              : s.artist + QStringLiteral(" - ") + s.title;
    QString prefix;
    switch (s.status) {
    case PlaybackStatus::Playing:
        EnablePlayerCommands(main, false, true, true);
        prefix = QStringLiteral("Playing: ");
        break;
    case PlaybackStatus::Paused:
        EnablePlayerCommands(main, true, true, true);
        prefix = QStringLiteral("Paused: ");
        break;
    case PlaybackStatus::Stopped:
        EnablePlayerCommands(main, true, true, false);
        prefix = QStringLiteral("Stoped: ");
        break;
    }
    if (!notice) {
        const QString text = title.isEmpty() ? QString() : prefix + title;
        SetPanel2(main, text);
        if (!s.answering)
            main.StatusPanel2->setToolTip(
                (text.isEmpty() ? QString() : text + '\n') +
                StringsText("401", "The player does not answer; this is what it said last."));
    }

    main.WinampTrackLength = int(s.lengthUs / 1'000'000);
    const qint64 played = s.positionUs / 1'000'000;
    if (main.SeekDragging)
        return;
    const int length = main.WinampTrackLength;
    const int bar = length == 0 ? 0 : int(std::clamp<qint64>(played * 100 / length, 0, 100));
    SetPanel1(main, MinutesSeconds(played) + QStringLiteral(" - ") + MinutesSeconds(length), bar);
}

// A command or file the player did not take in time is said in panel 2; with the watch off,
// nothing else would clear it, and it goes after a while.
void ReportNoAnswer(TfrmMain& main) {
    const QString text = StringsText("400", "The player did not answer");
    main.PlayerNoticeKept = QDeadlineTimer(kNoticeMs);
    // What the word says: the player is seen not to answer, should the watch not have seen it.
    MediaPlayerState silent = main.Player->State();
    silent.answering = !silent.found;
    main.PlayerNoticeState = StateForNotice(silent);
    GreyPanel(main.StatusPanel2, false);
    SetPanel2(main, text);
    QTimer::singleShot(kNoticeMs, &main, [&main, text] {
        if (!main.mWatchWinamp->isChecked() && main.StatusPanel2->toolTip() == text) {
            main.PlayerNoticeState.clear();
            SetPanel2(main, QString());
        }
    });
}

// The user turned to the player again: a word about what went before is past.
void EndNotice(TfrmMain& main) {
    if (main.PlayerNoticeState.isEmpty())
        return;
    main.PlayerNoticeState.clear();
    if (main.mWatchWinamp->isChecked() && main.Player)
        ShowPlayerState(main);
    else
        SetPanel2(main, QString());
}

MediaPlayer& Remote(TfrmMain& main) {
    if (!main.Player) {
        main.Player = new MediaPlayer(&main);
        QObject::connect(main.Player, &MediaPlayer::StartFailed, &main,
                         [&main](const QString& program, const QString& reason, int status) {
                             ReportStartFailure(main, program, reason, status);
                         });
        QObject::connect(main.Player, &MediaPlayer::NotPlayed, &main,
                         [&main](const QString& program, const QString& reason, bool ended) {
                             ReportNotPlayed(main, program, reason, ended);
                         });
        QObject::connect(main.Player, &MediaPlayer::NotAnswered, &main,
                         [&main] { ReportNoAnswer(main); });
    }
    main.Player->SetProgram(ParsePlayerSetting(PlayerSetting()).name);
    return *main.Player;
}

// Status-bar x of the start of the seek stretch, centred in panel 1.
int SeekStretchLeft(const TfrmMain& main) {
    return main.StatusPanel1->mapTo(main.StatusBar, QPoint(0, 0)).x() +
           (main.StatusPanel1->width() - kSeekStretch) / 2;
}

bool CanSeek(const TfrmMain& main) {
    return main.Player && main.Player->State().found && main.Player->State().canSeek &&
           main.WinampTrackLength > 0;
}

// The selection's top row, else the current row.
int SelectionTop(const QTableWidget* grid) {
    int top = grid->currentRow();
    for (const QTableWidgetSelectionRange& range : grid->selectedRanges())
        if (top < 0 || range.topRow() < top)
            top = range.topRow();
    return std::max(top, 0);
}

void PlayRow(TfrmMain& main, int row) {
    if (row < 0 || row >= main.sg->rowCount())
        return;
    main.PlayInWinamp(main.RowFullPath(row), &main);
}

} // namespace

void TfrmMain::PlayInWinamp(const QString& path, QWidget* owner) {
    if (!QFileInfo(path).isFile()) {
        ShowMessageBox(owner, StringsFormat("22", "File '%s' Not Found", {path}), AppCaption,
                       MsgIcon::Error);
        return;
    }
    PlayerCommand command = ParsePlayerSetting(PlayerSetting());
    if (command.program.isEmpty()) {
        const QString question =
            StringsText("21", "Winamp not found. Adjust the way to WinAmp now?");
        const int answer =
            ShowMessageBox(owner, question, AppCaption, MsgIcon::Warning, MsgYes | MsgNo);
        if (answer != MsgYes || !frmOptions)
            return;
        frmOptions->btnWinAmpBrowseClick();
        command = ParsePlayerSetting(PlayerSetting());
        if (command.program.isEmpty())
            return;
    }
    MediaPlayer& player = Remote(*this);
    EndNotice(*this);
    player.PlayFile(command, path);
}

void TfrmMain::mPlayClick() {
    MediaPlayer& player = Remote(*this);
    EndNotice(*this);
    player.Play();
}

void TfrmMain::mPauseClick() {
    MediaPlayer& player = Remote(*this);
    EndNotice(*this);
    player.Pause();
}

void TfrmMain::mStopClick() {
    MediaPlayer& player = Remote(*this);
    EndNotice(*this);
    player.Stop();
}

void TfrmMain::mPlayFileClick() {
    PlayRow(*this, SelectionTop(sg));
}

// Past either end of the list there is nothing to play.
void TfrmMain::mPlayNextClick() {
    PlayRow(*this, SelectionTop(sg) + 1);
}

void TfrmMain::mPlayPreviousClick() {
    PlayRow(*this, SelectionTop(sg) - 1);
}

void TfrmMain::mWatchWinampClick() {
    if (mWatchWinamp->isChecked()) {
        TimerWinamp->start();
        SetPanel1Bordered(*this, true);
        return;
    }
    TimerWinamp->stop();
    SeekDragging = false;
    PlayerNoticeState.clear();
    // Unwatched, the player may be paused or closed at any time: its commands stay open.
    EnablePlayerCommands(*this, true, true, true);
    GreyPanels(*this, false);
    SetPanel2(*this, QString());
    SetPanel1(*this, QString(), 0);
    SetPanel1Bordered(*this, false);
}

// Play is for a player that is absent or not playing, Stop for one that plays or pauses; the
// answer may come while the menu is open.
void TfrmMain::mPlayerClick() {
    MediaPlayer& player = Remote(*this);
    const auto update = [this] {
        const MediaPlayerState& s = Player->State();
        mPlay->setEnabled(!s.found || s.status != PlaybackStatus::Playing);
        mStop->setEnabled(s.found && s.status != PlaybackStatus::Stopped);
    };
    update();
    player.Refresh(update);
}

void TfrmMain::TimerWinampTimer() {
    Remote(*this).Refresh([this] {
        if (mWatchWinamp->isChecked())
            ShowPlayerState(*this);
    });
}

void TfrmMain::StatusBarMouseDown(int x) {
    const int left = SeekStretchLeft(*this);
    if (!mWatchWinamp->isChecked() || x < left || x > left + kSeekStretch || !CanSeek(*this))
        return;
    StatusPanel1->setValue(x - left);
    SeekDragging = true;
}

void TfrmMain::StatusBarMouseMove(int x) {
    if (!SeekDragging)
        return;
    const int percent = std::clamp(x - SeekStretchLeft(*this), 0, kSeekStretch);
    const int seconds = percent * WinampTrackLength / 100;
    SetPanel1(*this,
              MinutesSeconds(seconds) + QStringLiteral(" - ") + MinutesSeconds(WinampTrackLength),
              percent);
}

void TfrmMain::StatusBarMouseUp(int x) {
    Q_UNUSED(x);
    if (!SeekDragging)
        return;
    SeekDragging = false;
    if (!CanSeek(*this))
        return;
    EndNotice(*this);
    Player->SetPosition(qint64(StatusPanel1->value()) * WinampTrackLength * 10'000);
}
