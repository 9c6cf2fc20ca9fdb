// A seeded generator of manifests full of the values that are hard to get through XML and back:
// control bytes, "%", quotes, stars, carets, colons, backslashes, empty versus default members,
// links to missing forms. Used by the round-trip tests and the benchmark.
#pragma once

#include <climits>
#include <cstdint>
#include <random>
#include <string>

#include "manifest/model.h"
#include "manifest/normalize.h"

namespace manifest_test {

// Every value comes from rng_, so one seed always yields the same sequence of manifests within a
// build.
class generator_t {
 public:
  explicit generator_t(std::uint32_t seed) : rng_(seed) {}

  manifests::manifest manifest() {
    manifests::manifest m;
    // Each of the eight descriptor strings is independently empty half the time, so both empty and
    // set descriptors occur.
    for (std::string* s : {&m.id, &m.created, &m.modified, &m.integrity, &m.source, &m.size,
                           &m.storage_id, &m.version})
      *s = maybe_text();
    // Between zero and four forms, both ends included, so manifests without forms occur too.
    int forms = pick(0, 4);
    for (int i = 0; i < forms; ++i) m.forms.push_back(form());
    return m;
  }

  manifests::form form() {
    manifests::form f;
    // Without this step the form keeps the default fcontext. The values drawn include negatives
    // and the int32 extremes.
    if (chance(70)) f.fcontext = {pick_of({0, 1, 2, 5}), number(), number()};
    auto& d = f.detection;
    d.captionkind = chance(20) ? pick(0, 3) : 0;
    d.caption = chance(50) ? caption() : maybe_text();
    d.variablecaption = maybe_text();
    // The caption's stars follow captionkind. Kind 1 gives "*v", kind 2 gives "v*", and kind 3
    // gives "*v*", where v is the variable caption.
    if (d.captionkind && chance(70)) {
      d.variablecaption = text();
      d.caption = (d.captionkind != 2 ? "*" : "") + d.variablecaption + (d.captionkind != 1 ? "*" : "");
    }
    for (std::string* s : {&d.web_ourl, &d.web_murl, &d.web_qurl, &d.dlg_tab, &d.dlg_class,
                           &d.emu_pattern, &d.names, &d.processname, &d.commandline})
      *s = maybe_text();
    // These fixed texts include escaped "[m0]:" patterns, so the round trip sees both real pattern
    // syntax and percent escapes.
    if (chance(30)) d.web_murl = pick_of({"[m0]:2:3:a^dot;b", "[m0]:2:1:x", "[m0]:x", "https://a.example/%41"});
    d.web_checkurl = chance(50);
    d.ourl_from_murl = chance(20);
    d.monitor = chance(20);
    auto& o = f.options;
    for (std::string* s : {&o.choosename, &o.sidekick, &o.ownernote, &o.quicklink, &o.iconkey, &o.iconlocation})
      *s = maybe_text();
    o.qlwocred = chance(20);
    o.autoprompt = chance(20);
    o.lockfields = chance(20);
    // 3 is the model's default balooncount, so most forms hold the default and the rest hold odd
    // numbers.
    o.balooncount = chance(70) ? 3 : number();
    o.submittype = pick(0, 3);
    o.usequicklink = pick(0, 3);
    o.recheckwindowafterfillin = chance(20);
    // The extra texts cover quoting, duplicate keys, an empty name and a name with a blank.
    if (chance(30)) o.extra = pick_of({"a=1", "k=v\nq=\"&<>\"", "dup=1\ndup=2", "=x\nbad name=y", "z=%41*^:"});
    int fields = pick(0, 5);
    for (int i = 0; i < fields; ++i) f.fields.push_back(field());
    // Ids are assigned to only half the forms, so both forms with ids and forms without them get
    // written.
    if (chance(50)) manifests::assign_field_ids(f);
    return f;
  }

  manifests::field field() {
    manifests::field x;
    x.type = pick(0, 8);
    for (std::string* s : {&x.displayname, &x.path, &x.dbname, &x.policy, &x.value.value, &x.value.choosevalue})
      *s = chance(60) ? std::string() : text();
    x.value.askalways = chance(30);
    x.value.onetvalue = chance(50);
    x.rfield = chance(50) ? 0 : pick(0, 3);
    // Values listed twice, -1 and 0, are drawn twice as often as the others.
    x.rfieldform = pick_of({-2, -1, -1, 0, 0, 1, 2, 7});
    x.refid = pick_of({-1, -1, 0, 1, 2, 65536, 65537, 99});
    x.rfieldindex = pick_of({-1, 0, 1, 3});
    x.useit = chance(40);
    x.password = chance(30);
    x.submit = chance(20);
    x.accid = pick_of({-1, -1, 0, 4});
    return x;
  }

  // A short text from an alphabet of awkward bytes, valid UTF-8 throughout.
  std::string text() {
    static const char* const kPieces[] = {
        "a", "Z", " ", "*", "%", "%41", "%0a", "%zz", "%", "\"", "'", "<", ">", "&", "&amp;", "^",
        "^up;", "^2dot;", ":", "\\", "\t", "\r", "\n", "\x01", "\x1f", "\x7f", "\xC3\xA9", "\xE2\x82\xAC",
        "[m0]:2:3:", "=", "/", "?", "#", "0", "1", "-1"};
    std::string s;
    int n = pick(1, 6);
    // Every draw is a whole piece, so multi-byte sequences are never split.
    for (int i = 0; i < n; ++i) s += kPieces[pick(0, int(std::size(kPieces)) - 1)];
    return s;
  }

 private:
  // The result is empty half the time, so absent and present members both get tested.
  std::string maybe_text() { return chance(50) ? std::string() : text(); }
  std::string caption() {
    return pick_of({"*", "**", "*a", "a*", "*a*", "a*b", "a\\*", "*a\\*", "*a*b", "x:y^*", ""});
  }
  // Repeated entries weight -1, 0 and 1. INT_MAX and INT_MIN push the writer and reader to the
  // int32 extremes.
  std::int32_t number() { return pick_of({-2, -1, -1, 0, 0, 1, 1, 2, 5, 65536, INT_MAX, INT_MIN}); }
  // Both lo and hi can be returned. A new distribution is made on each call, and all of them draw
  // from the one engine.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // pick(1, 100) <= percent holds for exactly percent of the 100 outcomes, so chance(30) is true
  // 30 percent of the time.
  bool chance(int percent) { return pick(1, 100) <= percent; }
  template <class T>
  T pick_of(std::initializer_list<T> list) {
    // Each element is equally likely. An empty list would ask for pick(0, -1), so callers always
    // pass at least one element.
    return *(list.begin() + pick(0, int(list.size()) - 1));
  }
  std::mt19937 rng_;
};

}  // namespace manifest_test
