#include "chat/LangKeys.h"

#include <algorithm>

namespace {

constexpr std::array<TLangKey, kLangKeyCount> kKeys = {{
    // main window, its menus and closing
    {"m1_switchchan", ""},
    {"m1_voteres", ""},
    {"m1_vote", ""},
    {"m2_copy", ""},
    {"m2_savelog", ""},
    {"m2_find", ""},
    {"m2_print", ""},
    {"m2_clear", ""},
    {"m2_port", ""},
    {"m2_autoscroll", ""},
    {"m2_msg", ""},
    {"m2_msglist", ""},
    {"m2_forgive", ""},
    {"m2_topic", ""},
    {"m2_startnewvoting", ""},
    {"m3_ignore", ""},
    {"m3_private", ""},
    {"m3_privatetalk", ""},
    {"m3_ban", ""},
    {"m3_kick", ""},
    {"m4_showwnd", ""},
    {"m4_autopopup", ""},
    {"m4_keyhole", ""},
    {"m4_exit", ""},
    {"m4_away", ""},
    {"m4_dnd", ""},
    {"ignoresaveprmpt", ""},
    {"printtitle", ""},
    {"printdontinter", ""},
    {"link_warning", ""},
    {"link_openprmpt", ""},
    // connection
    {"captconnecting", ""},
    {"connectfailed", ""},
    {"captdisconnected", ""},
    {"connectok", ""},
    {"connectfailed2", ""},
    {"nodefsrv", ""},
    {"badluck", ""},
    {"conabort", ""},
    {"changingsrv", ""},
    {"cmderror", ""},
    {"caption", "sss"},       // version text, channel, nickname
    {"connectingto", "s"},    // server name
    {"connecterror", "s"},    // error message
    {"newserver", "s"},       // announced server name
    // chat lines, arrivals and departures
    {"privfailed", ""},
    {"priv_multy", ""},
    {"priv_unknown", ""},
    {"priv_msgfor", "s"},        // recipient
    {"enteredmsg", "s"},         // time of day
    {"leavemsg", "s"},           // time of day
    {"keyholeenteredmsg", "s"},  // name
    {"keyholeleavemsg", "s"},    // name
    // users list
    {"empty", ""},
    {"interror1", ""},
    // commands
    {"msgcaption", ""},
    {"msgprmpt", ""},
    {"banqcaption", ""},
    {"banqprmpt", ""},
    {"bannoreason", ""},
    {"msgwait", ""},
    {"banlistwait", ""},
    {"top_caption", ""},
    {"top_prmpt", ""},
    {"kickmsg", "ss"},       // name, moderator
    {"defbanreason", "s"},   // name
    {"banmsg", "sss"},       // name, reason, moderator
    // private talk
    {"priv_changeusercap", ""},
    {"priv_changeuser", "s"},  // name
    // tray
    {"trayhintdisconnected", ""},
    // notices and replies
    {"banned", ""},
    {"msgs", ""},
    {"srvcnteditbanlist", ""},
    {"srvcnteditmsglist", ""},
    {"voteaccepted", ""},
    {"srvcantvote", ""},
    {"selectoption", ""},
    {"vt_newvote", ""},
    {"voteres", ""},
    {"question", ""},
    // skin loading
    {"notaskin", "s"},       // file name
    {"badskinver", "sdd"},   // file name, version, supported version
    {"skinloaderror", "s"},  // error message
    // lists
    {"defchannel", ""},
    // login window
    {"ff_enter", ""},
    {"ff_exit", ""},
    {"ff_update", ""},
    {"ff_porthint", ""},
    {"ff_colorhint", ""},
    {"ff_chanhint", ""},
    {"imgreaderror", "s"},     // file path
    {"imgreaderrorcnt", "d"},  // failures
    // update window
    {"upd_caption", ""},
    {"upd_images", ""},
    {"upd_quickupdate", ""},
    {"upd_abort", ""},
    {"upd_checkingnew", ""},
    {"upd_checkingold", ""},
    {"upd_namechanged", "ss"},  // old name, new name
    {"upd_exists", "s"},        // file name
    {"upd_badimage", ""},
    {"upd_fromurl", ""},
    {"upd_serverlist", ""},
    {"upd_channellist", ""},
    {"upd_connecting", ""},
    {"upd_noserver", ""},
    {"qupd_nonew", ""},
    {"upd_success", "dd"},  // pictures compared, pictures downloaded
    {"qupd_new", "d"},      // pictures to fetch
    {"upd_imggrp", "s"},    // picture group
    // lists and dialogs
    {"btn_ok", ""},
    {"btn_close", ""},
    {"btn_add", ""},
    {"btn_edit", ""},
    {"btn_del", ""},
    {"btn_forgive", ""},
    {"dlg_msgprmpt", ""},
    {"dlg_addmsgpcaption", ""},
    {"dlg_editmsgpcaption", ""},
    {"dlg_wait", ""},
    // voting
    {"btn_vote", ""},
    {"vt_wait", ""},
    {"vt_stopped", ""},
    {"vt_conlost", ""},
    {"vt_mism", ""},
    {"vt_already", ""},
    {"vt_first", ""},
    {"interror2", ""},
    {"editvotehint", ""},
    {"editvotecaption", ""},
    {"edit_lines", "d"},  // lines
    // search
    {"fnd_prompt", ""},
    {"btn_find", ""},
    {"fnd_notfound", ""},
    // screen readers
    {"acc_users", ""},
    {"acc_away", ""},
    {"acc_dnd", ""},
    {"acc_ignored", ""},
    {"acc_recipient", ""},
    {"acc_poplist", ""},
    {"acc_actions", ""},
    {"acc_login", ""},
    {"acc_voting", ""},
    {"acc_search", ""},
    {"acc_history", ""},
    {"acc_portrait", "d"},  // number
    {"acc_colour", "d"},    // number
    // ... and in the log
    {"acc_log", ""},
    {"acc_separator", ""},
}};

// A short list leaves default entries with empty keys at its end; a slip while editing may repeat a key.
constexpr bool WellFormed(const std::array<TLangKey, kLangKeyCount>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].Key.empty()) return false;
    for (char c : keys[i].Key)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    for (char c : keys[i].Args)
      if (c != 's' && c != 'd') return false;
    for (size_t j = 0; j < i; ++j)
      if (keys[j].Key == keys[i].Key) return false;
  }
  return true;
}
static_assert(WellFormed(kKeys), "every key named once, in lower case, with arguments of the kinds 's' and 'd'");

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const std::array<TLangKey, kLangKeyCount>& LangKeys() { return kKeys; }

const TLangKey* FindLangKey(std::string_view key) {
  const auto it = std::find_if(kKeys.begin(), kKeys.end(), [key](const TLangKey& k) {
    return k.Key.size() == key.size() &&
           std::equal(key.begin(), key.end(), k.Key.begin(), [](char a, char b) { return AsciiLower(a) == b; });
  });
  return it == kKeys.end() ? nullptr : &*it;
}
