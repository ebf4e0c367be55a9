// The numbered string table of the program, Hebrew texts with their direction marks as UTF-8.
//
// Direction marks are written as \u200E (left-to-right) and \u200F (right-to-left) escapes so that
// they stay visible in the source; everything else is the literal text.
#include "vykbv/strings/Strings.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace vykbv {
namespace {

// Maps numbers to fixed texts through a constant array that is searched by halves. Loading a text
// and asking whether it is held both go through Find, so the two cannot disagree about which
// numbers exist. The array is built at compile time and nothing writes to it, so lookups need no
// set-up call and share no changing state. Each entry points at a string literal, which lives as
// long as the program. Placeholders such as %1 come back as they stand, and filling them is left
// to the caller.
struct Entry {
    int id;
    const char* text;
};

// Sorted by id: looked up by binary search.
constexpr Entry kStrings[] = {
    {1, "Brevona של Vyk "},
    {30, "דפדפן (\u200E*.htm)\u200F "},
    {31, "מציג תמלילים (\u200E*.txt)\u200F "},
    {32, "Microsoft Word \u200E(*.doc)\u200E "},
    {33, "Pennet \u200E(*.pnn)\u200E "},
    {34, "Microsoft Excel \u200E(*.xls)\u200E "},
    {35, "Sprelli \u200E(*.spr)\u200E "},
    {36, "Microsoft Access \u200E(*.mdb)\u200E "},
    {37, "מדפסת"},
    {38, "Vyk for Windows"},
    {39, "עורך טבלאות Tarv "},
    {50, "עיבוד בביצוע...\u200F"},
    {100, "Brevona"},
    {101, "מועדפים"},
    {102, "שרתי Tarv "},
    {103, "סל המחזור"},
    {104, "טפסי עורך הטבלאות"},
    {105, "טפסי Vyk"},
    {106, "פרוצדורות"},
    {107, "שאילתות"},
    {108, "טבלאות"},
    {109, "דו''חות בשרת "},
    {110, "מועדפים ציבוריים"},
    {111, "אחזור בביצוע...\u200F "},
    {112, "התחברות בביצוע...\u200F "},
    {113, "תיקיה חדשה"},
    {1050, "פתיחת שרת"},
    {1300, "עליכם לכבות את כל הגרסאות של Brevona של Vyk כדי שתוכלו ליבא מועדפים חדשים. "},
    {6001, "Vyk_BvLog.txt"},
    {6002, "יומן הפעילות %1 לא נמצא במיקום שצוין."},
    {7600, "אקראי"},
    {7601, "YYYYMMDD"},
    {7602, "YYMMDD"},
    {7603, "YYYYMMDDHHMMSS"},
    {7604, "YYMMDDHHMMSS"},
    {7605, "YYYYMMDDHHMM"},
    {7606, "YYMMDDHHMM"},
    {7607, "YYYYMMDDHH"},
    {7608, "YYMMDDHH"},
    {19000, "אירעה שגיאה בזמן אתחול השאילתה."},
    {19003, "פתיחת השאילתה נכשלה."},
    {19008, "לא ניתן לאתחל את הפרוצדורה. שגיאה: %1"},
    {19011, "אתחול השרת נכשל."},
    {19012, "הגדרת המשתנה נכשלה."},
    {20002, "אתם בטוחים שברצונם למחוק את הקבצים הנבחרים?"},
    {21000, "שם טבלה המשמש כברירת מחדל"},
    {21001, "לצרף אל שם הטבלה את:"},
    {21002, "לדרוס נתונים קיימים בטבלה"},
    {21003, "Vyk_Bv"},
    {22000, "לא ניתן למחוק את הקובץ"},
    {22001, "לא ניתן להציג את הקובץ"},
    {22003, "לא ניתן למחוק את הקובץ הנבחר %1."},
    {22004, "לא ניתן להציג את הקובץ הנבחר %1."},
    {30114, "יש שינויים שלא נשמרו במועדפים הציבוריים. האם ברצונכם לשמור אותם לפני היציאה?"},
    {30116, "יש שינויים שלא נשמרו במועדפים הציבוריים. האם ברצונכם לשמור אותם לפני הרענון?"},
    {30130, "השגיאה %1 נוצרה על ידי %2\u200F. "},
    {30138, "קבצי HTML (*.htm)|*.htm"},
    {30139, "בחירת קובץ HTML "},
    {30140, "קבצי תמליל (*.txt)|*.txt"},
    {30141, "בחירת קובץ תמליל"},
    {30142, "מסמך Microsoft Word (*.doc)|*.doc"},
    {30143, "בחירת מסמך Word. "},
    {30144, "Pennet (*.pnn)|*.pnn"},
    {30145, "בחירת מסמך Pennet"},
    {30146, "גליון אלקטרוני של Microsoft Excel (*.xls)|*.xls"},
    {30147, "בחירת גליון אלקטרוני של Excel"},
    {30148, "מסד נתונים של Microsoft Access (*.mdb)|*.mdb"},
    {30149, "בחירת מסד נתונים של Access"},
    {30150, "גליון אלקטרוני של Sprelli (*.spr)|*.spr"},
    {30151, "בחירת גליון אלקטרוני של Sprelli"},
    {30157, "לא ניתן לשמור את השינויים במועדפים הציבוריים מפני שהמועדפים הציבוריים שונו במסד הנתונים אחרי שאחזרתם את המועדפים הציבוריים שלכם."},
    {30158, "Vyk for Windows לא נמצא."},
    {30160, "עבודה מתוזמנת"},
    {30161, "לא ניתן לשגר את %1"},
    {40007, "דו''ח %1"},
    {40023, "לא הוגדרו שרתים. נא לפנות אל מנהלן Vyk for Windows"},
    {41001, "לא ניתן להריץ משפט 'Call' מBrevona. נא לבחור אובייקט Vyk אחר."},
    {41010, "&ביטול"},
    {41064, "<תאריך מחושב>"},
    {41085, "לא ניתן ליצור את 'לחצן הביטול'. היישום ייסגר. נא לנסות להפעיל שוב את Brevona. אם הבעיה נמשכת, נא לפנות אל מנהלן המערכת. "},
    {41091, "לא ניתן לאחזר SQL עבור השאילתות שנקשרו בשרת  (שאילתות סטאטיות)."},
    {41094, "n/a"},
    {41096, "<ערך רשימה>"},
    {41110, "בחירת גליון אלקטרוני של Excel"},
    {41111, "בחירת מסד נתונים של Access כתבנית"},
    {41112, "בחירת גליון אלקטרוני של Sprelli כתבנית"},
    {60000, "HEB"},
};

// Binary search gives wrong answers on an unordered array, so an entry put in the wrong place
// stops the build: 33 after 34, for example. Equal neighbours pass this check, and Find then
// returns the first of them.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }),
              "string table must stay sorted by id");

// The result points into kStrings itself, so it stays valid and must not be freed. Null is the one
// sign that the number is not held.
const Entry* Find(int id) {
    // Stops at the first entry whose id is not below the key. The comparison takes an entry and a
    // plain number, so no dummy Entry has to be built for the search.
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const Entry& e, int key) { return e.id < key; });
    // Both tests are needed, in this order. 99999 lies past the last id, so the search ends at the
    // array's end, which must not be read; 114 stops at entry 1050, which only the id comparison
    // rejects.
    return (it != std::end(kStrings) && it->id == id) ? it : nullptr;
}

} // namespace

std::string LoadResString(int id) {
    const Entry* e = Find(id);
    // A std::string must not be built from a null pointer, hence the choice here. The caller gets
    // its own copy and may change it without touching the table.
    return e ? std::string(e->text) : std::string();
}

bool HasResString(int id) { return Find(id) != nullptr; }

} // namespace vykbv
