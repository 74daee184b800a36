// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/elements/Layout.h"

#include "platform/base/Errors.h"
#include "platform/base/Translation.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"
#include "platform/input/KeyMap.h"
#include "platform/media/Bitmap.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace platform {

namespace {

constexpr const char* kElementsKey = "elements";
constexpr const char* kNameKey = "name";
constexpr const char* kTypeKey = "type";

// Names are matched exactly, case included. A colour that is missing here can't be used in a
// layout: toColor() refuses it.
const std::map<std::string, Color> kColorNames = {
    {"clBlack", clBlack},
    {"clWhite", clWhite},
    {"clRed", clRed},
    {"clGreen", clGreen},
    {"clLime", clLime},
    {"clBlue", clBlue},
    {"clAqua", clAqua},
    {"clGray", clGray},
    {"clBtnFace", clBtnFace},
    {"clWindow", clWindow},
    {"clWindowText", clWindowText},
};

// What one property assignment needs: where it is, to complain loudly.
struct Context {
    TForm& form;
    // "screen" or the element's name. It serves both the error messages and toText(), which builds
    // the translation context from it, so changing it loses translations.
    std::string where;
    // One set shared by the screen's context and those of the elements, so that loadLayout() can
    // tell at the end which handlers were bound nowhere.
    std::set<std::string>& usedHandlers;
    const std::vector<TForm*>& madeBefore;

    // Throws, giving a message such as "game/Unit2.json: screen: expected a whole number". Being
    // noreturn, it lets callers use the checked value straight after it.
    [[noreturn]] void fail(const std::string& why) const {
        throw LayoutError(form.layoutName() + ": " + where + ": " + why);
    }
    int toInt(const QJsonValue& v) const {
        // JSON numbers are doubles, and toInt() gives 0 for one that is not a whole number in
        // int's range. So 2.5 is compared with 0 and refused, as is 3000000000, while 40.0 passes
        // as 40.
        if (!v.isDouble() || v.toDouble() != double(v.toInt())) {
            fail("expected a whole number");
        }
        return v.toInt();
    }
    bool toBool(const QJsonValue& v) const {
        if (!v.isBool()) {
            fail("expected true or false");
        }
        return v.toBool();
    }
    QJsonArray toArray(const QJsonValue& v) const {
        if (!v.isArray()) {
            fail("expected a list");
        }
        return v.toArray();
    }
    std::string toString(const QJsonValue& v) const {
        if (!v.isString()) {
            fail("expected a string");
        }
        return v.toString().toStdString();
    }
    // A caption in the player's language, found by its screen and element
    // as tools/extract_texts.py names them.
    std::string toText(const QJsonValue& v) const {
        // For "game/Unit2.json" the unit is "Unit2": the screen's caption is looked up under
        // "Unit2/window", and that of an element named Label1 under "Unit2/Label1".
        const std::string unit = std::filesystem::path(form.layoutName()).stem().string();
        return tr((unit + "/" + (where == "screen" ? "window" : where)).c_str(), toString(v));
    }
    Color toColor(const QJsonValue& v) const {
        auto it = kColorNames.find(toString(v));
        if (it == kColorNames.end()) {
            fail("unknown colour " + toString(v));
        }
        return it->second;
    }
    // The font comes in by value with its present settings, and only the keys given replace them:
    // {"Height": 16} keeps the name, colour and style it had.
    Font toFont(const QJsonValue& v, Font font) const {
        if (!v.isObject()) {
            fail("expected a font object");
        }
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (key == "Name") {
                font.Name = toString(*it);
            } else if (key == "Height") {
                font.Height = toInt(*it);
            } else if (key == "Color") {
                font.Color = toColor(*it);
            } else if (key == "Charset") {
                font.Charset = toInt(*it);
            } else if (key == "Style") {
                // A style list replaces the inherited style instead of adding to it, so an empty
                // list turns off a bold taken from the screen's font.
                font.Bold = font.Italic = false;
                for (const QJsonValue& s : toArray(*it)) {
                    const std::string style = toString(s);
                    if (style == "bold") {
                        font.Bold = true;
                    } else if (style == "italic") {
                        font.Italic = true;
                    } else {
                        fail("unknown font style " + style);
                    }
                }
            } else {
                fail("unknown font property " + key);
            }
        }
        return font;
    }
    // The returned handler is a copy. The name is marked as used only once it is found, and a key
    // handler's name fails here, since findHandler() gives null for it.
    Handler handler(const QJsonValue& v) const {
        const std::string name = toString(v);
        const Handler* h = form.findHandler(name);
        if (!h) {
            fail("no handler " + name + " on this screen");
        }
        usedHandlers.insert(name);
        return *h;
    }
    KeyHandler keyHandler(const QJsonValue& v) const {
        const std::string name = toString(v);
        const KeyHandler* h = form.findKeyHandler(name);
        if (!h) {
            fail("no key handler " + name + " on this screen");
        }
        usedHandlers.insert(name);
        return *h;
    }
};

// One table of every property a layout may set, by element kind, and one for
// the screen's own.
template <class T> using Setter = std::function<void(T&, const QJsonValue&, const Context&)>;

// Properties common to the drawn elements. They are stored quietly because the hooks on Left and
// Top would give an auto-sized image its picture's size in place of the layout's.
const std::map<std::string, Setter<Control>>& controlRules() {
    static const std::map<std::string, Setter<Control>> rules = {
        {"Left", [](Control& c, auto& v, auto& x) { c.Left.setQuietly(x.toInt(v)); }},
        {"Top", [](Control& c, auto& v, auto& x) { c.Top.setQuietly(x.toInt(v)); }},
        {"Width", [](Control& c, auto& v, auto& x) { c.Width.setQuietly(x.toInt(v)); }},
        {"Height", [](Control& c, auto& v, auto& x) { c.Height.setQuietly(x.toInt(v)); }},
        {"Visible", [](Control& c, auto& v, auto& x) { c.Visible.setQuietly(x.toBool(v)); }},
        {"OnClick", [](Control& c, auto& v, auto& x) { c.OnClick = x.handler(v); }},
    };
    return rules;
}

// False means "not mine", either because the component is of another kind or because this table
// lacks the key. Neither is an error yet, as the caller still has other tables to try. A bad value
// is different: the setter throws.
template <class T>
bool applyKind(Component& c, const std::string& key, const QJsonValue& v, const Context& x,
               const std::map<std::string, Setter<T>>& rules) {
    auto* typed = dynamic_cast<T*>(&c);
    if (!typed) {
        return false;
    }
    auto it = rules.find(key);
    if (it == rules.end()) {
        return false;
    }
    it->second(*typed, v, x);
    return true;
}

bool applyProperty(Component& c, const std::string& key, const QJsonValue& v, const Context& x) {
    static const std::map<std::string, Setter<Label>> label = {
        {"Caption", [](Label& l, auto& v, auto& x) { l.Caption.setQuietly(x.toText(v)); }},
        {"Font", [](Label& l, auto& v, auto& x) { l.Font = x.toFont(v, l.Font); }},
        {"Transparent", [](Label& l, auto& v, auto& x) { l.Transparent = x.toBool(v); }},
    };
    static const std::map<std::string, Setter<Image>> image = {
        {"AutoSize", [](Image& i, auto& v, auto& x) { i.AutoSize = x.toBool(v); }},
        {"Stretch", [](Image& i, auto& v, auto& x) { i.Stretch = x.toBool(v); }},
        {"Transparent", [](Image& i, auto& v, auto& x) { i.Transparent = x.toBool(v); }},
        {"Cursor",
         [](Image& i, auto& v, auto& x) {
             const std::string name = x.toString(v);
             // Checked before the choice below, which would otherwise turn a misspelt name
             // silently into the default cursor.
             if (name != "crHandPoint" && name != "crDefault") {
                 x.fail("unknown cursor " + name);
             }
             i.Cursor = name == "crHandPoint" ? Cursor::HandPoint : Cursor::Default;
         }},
        {"Picture",
         [](Image& i, auto& v, auto& x) {
             // Loaded without the auto-size rule: the layout's size stands.
             const int w = i.Width, h = i.Height;
             // The loader's error says nothing of the layout, so it is caught and thrown again
             // with the screen's and the element's names in front.
             try {
                 i.Picture.LoadBuiltIn(x.toString(v));
             } catch (const std::exception& e) {
                 x.fail(std::string("built-in picture: ") + e.what());
             }
             // Keys come in name order: AutoSize and Height are read before Picture, and Width
             // after it. With AutoSize on, loading has just overwritten the Height from the
             // layout, so it is put back here; Width gets its own value later.
             i.Width.setQuietly(w);
             i.Height.setQuietly(h);
         }},
    };
    static const std::map<std::string, Setter<Button>> button = {
        {"Caption", [](Button& b, auto& v, auto& x) { b.Caption.setQuietly(x.toText(v)); }},
    };
    static const std::map<std::string, Setter<SpeedButton>> speedButton = {
        {"Caption", [](SpeedButton& b, auto& v, auto& x) { b.Caption.setQuietly(x.toText(v)); }},
    };
    static const std::map<std::string, Setter<Memo>> memo = {
        {"Color", [](Memo& m, auto& v, auto& x) { m.Color = x.toColor(v); }},
        {"Lines",
         [](Memo& m, auto& v, auto& x) {
             QStringList lines;
             for (const QJsonValue& line : x.toArray(v)) {
                 lines << QString::fromStdString(x.toString(line));
             }
             m.Lines.clear();
             // An empty list ends here with an empty box. Splitting an empty text would still give
             // one line, an empty one.
             if (lines.isEmpty()) {
                 return;
             }
             // Translated whole: each language breaks its lines where its words fall.
             const QString text = QString::fromStdString(x.toText(lines.join('\n')));
             // The translation decides the number of lines: a layout's two lines are looked up as
             // one text, and a translation with two line breaks in it fills the box with three.
             for (const QString& line : text.split('\n')) {
                 m.Lines.push_back(line.toStdString());
             }
         }},
    };
    static const std::map<std::string, Setter<Timer>> timer = {
        {"Interval", [](Timer& t, auto& v, auto& x) { t.Interval.setQuietly(x.toInt(v)); }},
        // Started once the whole entry is read: keys come in name order, Enabled before Interval.
        {"Enabled", [](Timer& t, auto& v, auto& x) { t.Enabled.setQuietly(x.toBool(v)); }},
        {"OnTimer", [](Timer& t, auto& v, auto& x) { t.OnTimer = x.handler(v); }},
    };
    static const std::map<std::string, Setter<MediaPlayer>> player = {
        {"FileName", [](MediaPlayer& p, auto& v, auto& x) { p.FileName = x.toString(v); }},
        {"AutoRewind", [](MediaPlayer& p, auto& v, auto& x) { p.AutoRewind = x.toBool(v); }},
    };
    // The tables are tried in turn until one takes the key. A Caption on a Button passes by the
    // common table, which has no such key, and those for labels and images, which are for other
    // kinds. A key that no table takes gives false, which loadLayout() reports.
    return applyKind(c, key, v, x, controlRules()) || applyKind(c, key, v, x, label) ||
           applyKind(c, key, v, x, image) || applyKind(c, key, v, x, button) ||
           applyKind(c, key, v, x, speedButton) || applyKind(c, key, v, x, memo) ||
           applyKind(c, key, v, x, timer) || applyKind(c, key, v, x, player);
}

void bindKeys(TForm& f, const QJsonValue& v, const Context& x) {
    if (!v.isObject()) {
        x.fail("expected an object of keys and handlers");
    }
    const QJsonObject keys = v.toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const std::string name = it.key().toStdString();
        const int code = gameKeyNamed(name);
        // Code 0 must not get into KeyBindings: TForm::keyDown() drops key 0 before it looks
        // there, so such a handler would count as used and yet never run.
        if (code == 0) {
            x.fail("unknown key " + name);
        }
        f.KeyBindings[code] = x.handler(*it);
    }
}

// A screen made before this one, named by its unit ("Unit2").
TForm* screenOfUnit(const std::string& unit, const Context& x) {
    for (TForm* other : x.madeBefore) {
        // Only the file name without folder and extension counts, so "Unit2" finds
        // "game/Unit2.json". A screen that is made later can't be named, which makes the order of
        // creation matter for PopupParent.
        if (std::filesystem::path(other->layoutName()).stem() == unit) {
            return other;
        }
    }
    x.fail("no screen of unit " + unit + " made before this one");
}

// The screen has a single table, so an unknown key is an error at once, unlike in applyKind().
void applyFormProperty(TForm& form, const std::string& key, const QJsonValue& value,
                       const Context& context) {
    static const std::map<std::string, Setter<TForm>> rules = {
        {"Caption", [](TForm& f, auto& v, auto& x) { f.Caption.setQuietly(x.toText(v)); }},
        {"Width", [](TForm& f, auto& v, auto& x) { f.Width.setQuietly(x.toInt(v)); }},
        {"Height", [](TForm& f, auto& v, auto& x) { f.Height.setQuietly(x.toInt(v)); }},
        {"Color", [](TForm& f, auto& v, auto& x) { f.Color = x.toColor(v); }},
        {"Font", [](TForm& f, auto& v, auto& x) { f.Font = x.toFont(v, f.Font); }},
        {"FixedSize", [](TForm& f, auto& v, auto& x) { f.FixedSize = x.toBool(v); }},
        {"Icon",
         [](TForm& f, auto& v, auto& x) {
             f.Icon = x.toString(v);
             try {
                 // The bitmap is dropped: it is loaded just to show, while the layout is read,
                 // that the name is good. The form keeps only the name.
                 Bitmap::builtIn(f.Icon);
             } catch (const std::exception& e) {
                 x.fail(std::string("built-in icon: ") + e.what());
             }
         }},
        {"BorderIcons",
         [](TForm& f, auto& v, auto& x) {
             // Starts from no buttons, so the list given is the full set and an empty one leaves
             // just the caption.
             f.BorderIcons = {};
             for (const QJsonValue& icon : x.toArray(v)) {
                 const std::string name = x.toString(icon);
                 if (name == "biSystemMenu") {
                     f.BorderIcons.SystemMenu = true;
                 } else if (name == "biMinimize") {
                     f.BorderIcons.Minimize = true;
                 } else if (name == "biMaximize") {
                     f.BorderIcons.Maximize = true;
                 } else {
                     x.fail("unknown border icon " + name);
                 }
             }
         }},
        {"OnCreate", [](TForm& f, auto& v, auto& x) { f.OnCreate = x.handler(v); }},
        {"OnShow", [](TForm& f, auto& v, auto& x) { f.OnShow = x.handler(v); }},
        {"OnClick", [](TForm& f, auto& v, auto& x) { f.OnClick = x.handler(v); }},
        {"OnKeyDown", [](TForm& f, auto& v, auto& x) { f.OnKeyDown = x.keyHandler(v); }},
        {"Keys", [](TForm& f, auto& v, auto& x) { bindKeys(f, v, x); }},
        {"PopupParent",
         [](TForm& f, auto& v, auto& x) { f.PopupParent = screenOfUnit(x.toString(v), x); }},
    };
    auto it = rules.find(key);
    if (it == rules.end()) {
        context.fail("unknown screen property " + key);
    }
    it->second(form, value, context);
}

} // namespace

// Fills a constructed screen from its layout and checks the two against each other both ways. It
// must run before TForm::create(), which opens the players by the file names set here and calls
// the OnCreate bound here. When it throws, what was read so far stays in the form, so the screen
// can't be used.
void loadLayout(TForm& form, const std::vector<TForm*>& madeBefore,
                const std::map<std::string, std::string*>& programValues) {
    std::set<std::string> usedHandlers;
    Context screen{form, "screen", usedHandlers, madeBefore};

    QFile file(QString::fromStdString(":/" + form.layoutName()));
    if (!file.open(QIODevice::ReadOnly)) {
        screen.fail("layout resource not found");
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A text that parses but has a list at its top is refused as well; isNull() alone would let it
    // through.
    if (doc.isNull() || !doc.isObject()) {
        screen.fail("not a layout: " + error.errorString().toStdString());
    }
    const QJsonObject root = doc.object();

    // Labels inherit the screen's font, so the screen comes first.
    for (auto it = root.begin(); it != root.end(); ++it) {
        // The caller's names are looked up first, so they win over a screen property of the same
        // name. Their values must be strings and go straight to the caller's variables, not to the
        // form.
        const auto program = programValues.find(it.key().toStdString());
        if (program != programValues.end()) {
            *program->second = screen.toString(*it);
        } else if (it.key() != kElementsKey) {
            applyFormProperty(form, it.key().toStdString(), *it, screen);
        }
    }

    std::vector<Component*> order;
    // A layout without this key fails in toArray(), as a missing value is no list. An empty list
    // is accepted here, and the check after the loop then asks whether the class has elements.
    for (const QJsonValue& entry : screen.toArray(root.value(kElementsKey))) {
        // An entry that is no object reads as an empty one. Its name is then empty too, and find()
        // looks that up like another name.
        const QJsonObject o = entry.toObject();
        const std::string name = o.value(kNameKey).toString().toStdString();
        Context x{form, name, usedHandlers, madeBefore};
        Component* c = form.find(name);
        if (!c) {
            x.fail("the screen class has no element of this name");
        }
        // A second entry would overwrite the first one's properties and put the element into the
        // drawing order twice.
        if (std::find(order.begin(), order.end(), c) != order.end()) {
            x.fail("declared twice");
        }
        // A missing type reads as an empty string and so fails here too.
        if (o.value(kTypeKey).toString().toStdString() != c->kind()) {
            x.fail(std::string("the screen class declares it as a ") + c->kind());
        }
        // Done before the entry's own keys, because a Font among them changes just the parts it
        // names and keeps the screen's settings for the rest.
        if (auto* label = dynamic_cast<Label*>(c)) {
            label->Font = form.Font;
        }
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (key == kNameKey || key == kTypeKey) {
                continue;
            }
            if (!applyProperty(*c, key, *it, x)) {
                x.fail("unknown property " + key + " for a " + c->kind());
            }
        }
        // Neither the caption nor the font set above has measured anything, so it is done once
        // here, after the last key. The label's Width and Height from the layout give way to the
        // size of the text, which may be a translated one.
        if (auto* label = dynamic_cast<Label*>(c)) {
            label->fitToText();
        }
        // Enabled was stored quietly, which started nothing. Going back to false first makes the
        // next assignment a real change from false to true, and by now Interval and OnTimer have
        // been read.
        if (auto* timer = dynamic_cast<Timer*>(c); timer && timer->Enabled) {
            timer->Enabled.setQuietly(false);
            timer->Enabled = true;
        }
        order.push_back(c);
    }

    // The loop above found a class member for each entry; this is the other direction. An element
    // the layout forgot would otherwise keep its default values and drop out of the list at
    // reorder().
    for (Component* c : form.components()) {
        if (std::find(order.begin(), order.end(), c) == order.end()) {
            screen.fail("element " + c->Name() + " is missing from the layout");
        }
    }
    // A handler counts as used if the screen, an element or a key names it. One named nowhere
    // stops the load, so a misspelt or forgotten binding shows at once.
    for (const std::string& name : form.handlerNames()) {
        if (!usedHandlers.count(name)) {
            screen.fail("handler " + name + " is bound to nothing");
        }
    }
    // Comes last, when `order` is known to hold each of the form's components exactly once. Until
    // then the form keeps the order in which they were constructed.
    form.reorder(std::move(order));
}

} // namespace platform
