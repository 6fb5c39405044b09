/*
 * Plays a group of simulated chat users over ordinary client connections. Start creates the
 * residents and sets off timed routines for chatter, whispers, votings and absences, each of which
 * books its own next run; in flood mode it only connects everybody at once. Payloads from the
 * server enter through OnPayload, which answers directly or reports to the troupe, and the troupe
 * picks who speaks and when. Timers hold bare pointers to the residents and the troupe, so both
 * must outlive the io_context's pending work. The shared state has no locks, so the callbacks must
 * not run concurrently.
 */
#include "Residents.h"

#include "ServerWire.h"

#include <cstdio>
#include <stdexcept>


namespace chatserver {

namespace {

// What residents say aloud, in turn. Links, an e-mail address, an ICQ number and '|' line breaks
// show the client's link detection at work.
const char* const Phrases[] = {
    "Всем привет! Как дела?",
    "Кто-нибудь смотрел вчера хоккей? Вот это была игра!",
    "Загляните на http://www.example.ru/afisha — там расписание концертов.",
    "Мой ICQ:123456, пишите, если что.",
    "Фотографии с прогулки выложил на www.example.com/photos",
    "Эх, сейчас бы чаю с вареньем...",
    "Погода сегодня чудесная: солнце и лёгкий морозец.",
    "Пишите мне на почту demo@example.ru, отвечу всем.",
    "Посоветуйте музыку для работы|Можно несколько вариантов|Заранее спасибо!",
    "Ха-ха, это точно :)",
    "Вечером собираемся в кафе на углу, присоединяйтесь!",
    "Кто знает хороший книжный магазин в центре?",
    "А я вчера пирог испёк. С капустой!",
    "Новости читаю на http://news.example.org — очень удобно.",
};

// Whispered between residents, drawn at random rather than in turn.
const char* const WhisperLines[] = {
    "Слушай, ты придёшь вечером?",
    "Только никому не говори, ладно? :)",
    "Скинь мне ссылку, пожалуйста: www.example.net",
};

// What a resident answers a visitor who writes to them privately.
const char* const PrivateReplies[] = {
    "Привет! Рада тебе. Спрашивай, что хочешь.",
    "Ага, поняла. Загляни на www.example.ru — там всё написано.",
    "Хорошо, договорились :)",
};

// One voting the moderator can start; Vote sends the question first and then the options in this
// order.
struct TVotingScript {
  const char* Question;
  std::vector<const char*> Options;
};

const TVotingScript Votings[] = {
    {"Какой чай вкуснее?", {"Чёрный", "Зелёный", "С мятой"}},
    {"Куда пойдём в выходные?", {"В кино", "В парк", "В музей", "Останусь дома"}},
    {"Нужна ли в чате музыка?", {"Да", "Нет", "Всё равно"}},
};

constexpr const char* Topic = "Демо-сеть: заходите, знакомьтесь, голосуйте!";

// The length comes from the array's type, so a plain pointer does not compile here instead of
// giving a wrong count.
template <size_t N>
size_t Count(const char* const (&)[N]) {
  return N;
}

}  // namespace

// ---- one resident ----

TResident::TResident(TTroupe& troupe, std::string name, int32_t portrait, int32_t colour, bool moderator)
    : FTroupe(troupe), FName(std::move(name)), FPortrait(portrait), FColour(colour), FModerator(moderator) {}

void TResident::Later(double seconds, std::function<void()> action) { FTroupe.After(seconds, std::move(action)); }

// Can be called at any time. While an old link is still closing this only sets FWanted, and
// OnClosed then reconnects five seconds later.
void TResident::Arrive() {
  FWanted = true;
  if (FLink || FConnecting) return;
  FConnecting = std::make_shared<asio::ip::tcp::socket>(FTroupe.Io());
  // The handler keeps its own reference to the socket, which therefore survives the reset of
  // FConnecting and can be moved into the framed connection.
  FConnecting->async_connect(FTroupe.Config().Server, [this, socket = FConnecting](const asio::error_code& ec) {
    FConnecting.reset();
    if (ec) {
      if (FWanted) Later(5, [this] { Arrive(); });
      return;
    }
    FLink = TFramedConnection::Create(std::move(*socket), TFramedConnection::TLimits{}, this);
    FLink->Start();
    std::string login = wire::MakeFrame(wire::BuildLogin(FPortrait, FColour, FTroupe.Config().Channel, FName));
    if (FModerator) login += wire::MakeFrame(wire::BuildModeratorPassword(FTroupe.Config().Password));
    // Login and password travel in one buffer, login first, so nothing can slip between them.
    FLink->SendFrame(std::make_shared<const std::string>(std::move(login)));
    // Leave may have been called while the connection was being made, when there was no link to
    // close. FWanted remembers it, and OnClosed then does not reconnect.
    if (!FWanted) FLink->CloseAfterSending("left");
  });
}

void TResident::Leave() {
  FWanted = false;
  if (FLink) FLink->CloseAfterSending("left");
}

// Needs only a link, not a finished login; without a link the payload is dropped, so late timers
// may call it for a resident who has left.
void TResident::Send(std::string_view payload) {
  if (FLink) FLink->Send(payload);
}

void TResident::Say(std::string_view text) {
  if (Online()) Send(wire::BuildPublicLine(FPortrait, FColour, FId, FName, text));
}

void TResident::Whisper(int32_t to, std::string_view text) {
  if (!Online()) return;
  Send(wire::BuildPrivateLine(FPortrait, FColour, FId, to, FName, text));
  Send(wire::BuildPrivateEcho(FPortrait, FColour, FId, to, FName, text));
}

void TResident::OnPayload(TFramedConnection&, std::string& payload) {
  if (payload.empty()) return;
  switch (payload[0]) {
    case 'N':
      // Online requires a nonzero id, so until this arrives the resident neither speaks nor gets
      // picked by the troupe.
      FId = wire::ReadYourId(payload).Id;
      if (FId != 0) FTroupe.LoggedIn(*this);
      break;
    case 't':
      if (FTroupe.Flooding() && wire::ReadChatLine(payload).Speaker == FId) FTroupe.HeardOwnLine();
      break;
    case 'W': {
      const auto w = wire::ReadPresent(payload);
      // The resident's own arrival is excluded by id and the others by name, since a resident's
      // new id may not be known yet.
      if (w.Valid && w.JustArrived() && w.Id != FId && !FTroupe.IsResident(w.Name))
        FTroupe.NewcomerArrived(w.Id, w.Name);
      break;
    }
    case 'p': {
      // A visitor's private line is answered in private; the residents' own whispers and echoes are not,
      // and flooders answer nobody.
      if (FTroupe.Flooding()) break;
      const auto line = wire::ReadChatLine(payload);
      if (!line.Valid || line.Speaker == FId || FTroupe.IsResident(line.Nickname)) break;
      // The speaker's id is copied because the answer goes out two to four seconds later; if this
      // resident is offline by then, Whisper drops it.
      const int32_t to = line.Speaker;
      const char* reply = PrivateReplies[FTroupe.Pick(Count(PrivateReplies))];
      Later(FTroupe.Random(2, 4), [this, to, reply] { Whisper(to, reply); });
      break;
    }
    case 'A':
      FTroupe.ModeratorReady(*this);
      break;
    case 'V':
      if (payload.compare(0, 2, "Vn") == 0) FTroupe.VotingStarted(*this);
      if (payload.compare(0, 2, "Vr") == 0 && FModerator)
        if (const auto r = proto::Tail(payload, 3)) FTroupe.VotingResults(*this, *r);
      if (payload.compare(0, 2, "Vg") == 0) {
        const auto lines = proto::SplitCrLines(proto::Tail(payload, 3).value_or(""));
        // The first line is the voting's number, and two lines in all are not counted as options.
        // Five lines thus give a choice from 0 to 2, and fewer than three leave nothing to choose.
        if (lines.size() < 3) break;
        const int32_t voting = std::atoi(lines[0].c_str());
        const auto option = static_cast<int32_t>(FTroupe.Pick(lines.size() - 2));
        Later(FTroupe.Random(1, 3), [this, voting, option] {
          Send("vD" + wire::FormatNumber5(option) + wire::FormatNumber5(voting) + "00000");
        });
      }
      break;
    default:
      break;  // "H", "M", "Z", lines and the rest: residents stay where they are and read on
  }
}

// Clearing the id takes the resident out of every random choice until the next login. A connection
// lost without Leave is made again after five seconds.
void TResident::OnClosed(TFramedConnection&, const std::string&) {
  FLink.reset();
  FId = 0;
  if (FWanted) Later(5, [this] { Arrive(); });
}

// ---- the troupe ----

TTroupe::TTroupe(asio::io_context& io, TTroupeConfig config) : FIo(io), FConfig(std::move(config)), FRandom(FConfig.Seed) {}

double TTroupe::Random(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(FRandom); }

// Zero is returned for an empty range to avoid a division by zero, so the caller must check before
// using it as an index.
size_t TTroupe::Pick(size_t n) { return n == 0 ? 0 : static_cast<size_t>(FRandom() % n); }

// The handler owns the timer; otherwise the timer would be destroyed on return and the wait
// cancelled. Callers get no handle, so a booked action cannot be called off and must check the
// state it finds.
void TTroupe::After(double seconds, std::function<void()> action) {
  auto timer = std::make_shared<asio::steady_timer>(FIo);
  timer->expires_after(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
  timer->async_wait([timer, action = std::move(action)](const asio::error_code& ec) {
    if (!ec) action();
  });
}

bool TTroupe::IsResident(const std::string& name) const {
  for (const auto& r : FResidents)
    if (r->Name() == name) return true;
  return false;
}

TResident* TTroupe::SomeoneOnline(bool moderatorToo) {
  std::vector<TResident*> online;
  for (const auto& r : FResidents)
    if (r->Online() && (moderatorToo || !r->Moderator())) online.push_back(r.get());
  return online.empty() ? nullptr : online[Pick(online.size())];
}

void TTroupe::Start() {
  // Resident k starts at line k + 1, so with three residents and two lines the third would have
  // nothing to say.
  if (Flooding() && FConfig.FloodLines < static_cast<int32_t>(FConfig.Names.size()))
    throw std::invalid_argument("a flood needs at least one line for each of its residents");
  for (size_t i = 0; i < FConfig.Names.size(); ++i) {
    // Portraits 6 and up are the channel's picture group; 0 to 5 are built into the client.
    const bool moderator = i == 0 && !FConfig.Password.empty();
    // Portraits run from 6 to 11 and colours from 0 to 5; the seventh resident looks like the
    // first again.
    FResidents.push_back(std::make_unique<TResident>(*this, FConfig.Names[i], static_cast<int32_t>(6 + i % 6),
                                                     static_cast<int32_t>(i % 6), moderator));
    TResident* r = FResidents.back().get();
    // Outside a flood the arrivals are spread out: 0.5, 2, 3.5 seconds and so on.
    if (Flooding()) r->Arrive();
    else After(0.5 + 1.5 * static_cast<double>(i), [r] { r->Arrive(); });
  }
  if (Flooding()) return;
  After(5, [this] { Chatter(); });
  After(20, [this] { Whispers(); });
  After(25, [this] { Vote(); });
  After(45, [this] { Wander(); });
}

void TTroupe::Chatter() {
  if (TResident* r = SomeoneOnline(true)) r->Say(Phrases[FNextPhrase++ % Count(Phrases)]);
  After(Random(4, 9), [this] { Chatter(); });
}

// The two draws are independent and may give the same resident; that round is then skipped.
void TTroupe::Whispers() {
  TResident* a = SomeoneOnline(true);
  TResident* b = SomeoneOnline(true);
  if (a && b && a != b) a->Whisper(b->Id(), WhisperLines[Pick(Count(WhisperLines))]);
  After(Random(30, 60), [this] { Whispers(); });
}

// The moderator is never chosen, so votings can go on. The one-second delay lets the farewell go
// out before the link closes, and the return is booked before the next round can start.
void TTroupe::Wander() {
  if (TResident* r = SomeoneOnline(false)) {
    r->Say("Мне пора, скоро вернусь!");
    After(1, [r] { r->Leave(); });
    After(Random(15, 30), [r] { r->Arrive(); });
  }
  After(Random(50, 80), [this] { Wander(); });
}

// Starts a chain: on "Vn" the other residents send "vG" after 2 to 10 seconds, on "Vg" they vote 1
// to 3 seconds later, and after 40 seconds the moderator asks for the results with "vR". The next
// round comes after 90 seconds at the earliest, so votings don't overlap.
void TTroupe::Vote() {
  for (const auto& r : FResidents) {
    if (!r->Moderator() || !r->Online()) continue;
    const TVotingScript& v = Votings[FNextVoting++ % (sizeof Votings / sizeof Votings[0])];
    std::string lines = std::string(v.Question) + '\r';
    for (const char* o : v.Options) lines += std::string(o) + '\r';
    r->Send(proto::WithTail("vn", lines));
    TResident* moderator = r.get();
    After(40, [moderator] { moderator->Send("vR"); });
  }
  After(Random(90, 120), [this] { Vote(); });
}

void TTroupe::VotingStarted(TResident& witness) {
  if (witness.Moderator() || Flooding()) return;
  After(Random(2, 10), [&witness] { witness.Send("vG"); });
}

void TTroupe::VotingResults(TResident& moderator, const std::string& results) {
  const auto lines = proto::SplitCrLines(results);
  if (lines.empty()) return;
  std::string text = "*Итоги голосования «" + lines[0] + "»:";
  // After the title come pairs of option and result. Seven lines give three pairs, at 1, 3 and 5;
  // a last line without a partner is ignored.
  for (size_t i = 1; i + 1 < lines.size(); i += 2) text += (i > 1 ? ", " : " ") + lines[i] + " — " + lines[i + 1];
  moderator.Send(wire::BuildServerMessage(text + "."));
}

void TTroupe::ModeratorReady(TResident& moderator) {
  // The topic is set once per run, so a moderator who reconnects does not send it again.
  if (FTopicSet) return;
  FTopicSet = true;
  moderator.Send(wire::BuildTopic(Topic));
}

void TTroupe::LoggedIn(TResident&) {
  // Once all are in, the channel greets the newcomers; the flood starts when that is over, so that its
  // lines are the newest.
  if (Flooding() && ++FLoggedIn == FResidents.size())
    After(10, [this] {
      for (size_t k = 0; k < FResidents.size(); ++k) Flood(k);
    });
}

void TTroupe::Flood(size_t k) {
  // Resident k of n says lines k + 1, k + 1 + n, ...: together they say every number once. Each line is
  // a short list, a row per item, as people paste them.
  TResident& resident = *FResidents[k];
  const auto n = static_cast<int32_t>(FResidents.size());
  const int32_t total = FConfig.FloodLines;
  for (auto line = static_cast<int32_t>(k) + 1; line <= total; line += n) {
    std::string text = "Флуд №" + std::to_string(line) + " из " + std::to_string(total);
    if (line + n > total) text += ": всё, последняя!";
    else
      for (const char* item : {"раз", "два", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять", "десять"})
        text += std::string("|") + item + " — строка " + std::to_string(line);
    resident.Say(text);
  }
}

void TTroupe::HeardOwnLine() {
  // Each line is counted only by its own speaker, so one heard by everybody still counts once. The
  // comparison is for equality, so the message is printed a single time; the flush shows it at
  // once even when the output is a pipe, as the process keeps running.
  if (++FRelayed != FConfig.FloodLines) return;
  std::printf("flood: the server relayed all %d lines\n", static_cast<int>(FRelayed));
  std::fflush(stdout);
}

void TTroupe::NewcomerArrived(int32_t id, const std::string& name) {
  if (Flooding()) return;  // floods greet nobody
  // Every resident hears the arrival; the first report is answered for all.
  if (!FGreeted.insert(id).second) return;
  // The name is copied, as the caller's string is gone when the timer fires. Greeting and whisper
  // choose their speaker separately, so two different residents may turn to the newcomer.
  After(3, [this, name] {
    if (TResident* r = SomeoneOnline(true)) r->Say("Привет, " + name + "! Проходи, располагайся.");
  });
  After(7, [this, id] {
    if (TResident* r = SomeoneOnline(true))
      r->Whisper(id, "Если нужна помощь — пиши мне в приват. Наш сайт: www.example.ru, мой ICQ:123456");
  });
}

}  // namespace chatserver
