// The server's own texts to users, sent as server messages ("M"). A leading '*' makes the client
// show them in italics. The source is UTF-8; the compiler stores them as Windows-1251.
#pragma once

namespace chatserver::notices {

constexpr const char* NoChannel = "*На этом сервере нет канала с таким номером.";
constexpr const char* EmptyNickname = "*Введите имя: без имени войти нельзя.";
constexpr const char* LongNickname = "*Слишком длинное имя.";
constexpr const char* NicknameTaken = "*Это имя уже занято в канале. Выберите другое.";
constexpr const char* ServerFull = "*Сервер переполнен. Попробуйте позже или выберите другой сервер.";
// Start of the sentence built by TModeration::RefusalText, which appends the reason directly, so
// the space at the end must stay.
constexpr const char* Banned = "*Вход закрыт: ";
// BanTerm puts the date right after the space. This text and BanForever land inside parentheses in
// mid-sentence, so neither starts with '*'.
constexpr const char* BanUntil = "до ";
constexpr const char* BanForever = "бессрочно";
constexpr const char* NoRights = "*Эта команда доступна только модераторам.";
constexpr const char* NoSuchUser = "*Этого человека уже нет в канале.";
// Sent when a change of the message list or the lifting of a ban throws.
constexpr const char* NotSaved = "*Изменение не сохранено: сервер не смог записать файл.";
// Kept apart from NotSaved because the new ban holds until a restart although the write failed.
constexpr const char* BanNotSaved = "*Запрет действует, но не записан на диск и пропадёт при перезапуске сервера.";
constexpr const char* BadVoting = "*Для голосования нужен вопрос в первой строке и хотя бы два варианта ответа.";
constexpr const char* TooManyOptions = "*Слишком много вариантов ответа.";
constexpr const char* NoVoting = "*В этом канале пока нет голосования.";
constexpr const char* VotingOver = "*Это голосование уже закончилось.";
constexpr const char* AlreadyVoted = "*Вы уже голосовали.";
constexpr const char* TooManyVoters = "*В этом голосовании больше нельзя голосовать: в нём слишком много голосов.";
constexpr const char* NoSuchOption = "*Такого варианта ответа нет.";
// Breaks off after a space: the name of the server to go to has to be appended.
constexpr const char* Moving = "*Сервер закрывается на обслуживание. Переходите на сервер ";

}  // namespace chatserver::notices
