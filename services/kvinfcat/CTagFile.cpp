// The catalogue tag file's entries and icon files (see CTagFile.h).
#include "services/kvinfcat/CTagFile.h"

#include "platform/kvbytstr/strings.h"
#include "platform/mfc/module.h"
#include "platform/ostrelapi/tag_syntax.h"
#include "platform/win32/file.h"

#include <cstring>
#include <string_view>

namespace vyk::kvinfcat {
namespace {

// The category decides the key of a type in WriteTypeGroup: a Grouping is identified by its server
// alone, a Server type by server, owner and object name, and a File type by its file name.
enum class Category { Grouping, Server, File };

// One row describes one object type. The icon name goes into OCWFILE, so it has to be one of the
// names in kIcons, the table from which the icon files are written.
struct TypeInfo {
    const char* type;
    Category category;
    UINT extName;
    const char* icon;
};

constexpr TypeInfo kTypes[] = {
    {"VYKSERV", Category::Grouping, 35188, "vyk.ico"},     {"VYKQRYS", Category::Grouping, 35185, "vykqry.ico"},
    {"VYKFORMS", Category::Grouping, 35180, "vykform.ico"}, {"VYKPROCS", Category::Grouping, 35183, "vykproc.ico"},
    {"VYKQRY", Category::Server, 35186, "vykqry.ico"},      {"VYKFORM", Category::Server, 35179, "vykform.ico"},
    {"VYKPROC", Category::Server, 35182, "vykproc.ico"},    {"VYKQRYEX", Category::File, 35187, "vykqry.ico"},
    {"VYKFRMEX", Category::File, 35181, "vykform.ico"},     {"VYKPRCEX", Category::File, 35184, "vykproc.ico"},
};

// Parameter list parts: S server, O object, F file, R run, U user and password, B batch.
struct ProgramInfo {
    // The object type this program opens. WriteTypeGroup compares it in full, because VYKQRY is
    // also the beginning of VYKQRYS and VYKQRYEX.
    const char* handles;
    // The letters are expanded from left to right, so their order is the order on the command
    // line: "FRU" gives the file name, then /Run, then the user and password.
    const char* parts;
    UINT name;
    UINT qualifier3;
};

constexpr ProgramInfo kPrograms[] = {
    {"VYKSERV", "SU", 35128, 35129},   {"VYKFORM", "SOU", 35140, 35141},   {"VYKFRMEX", "F", 35138, 35139},
    {"VYKQRY", "SOU", 35148, 35149},   {"VYKQRY", "SORU", 35136, 35137},   {"VYKQRY", "SORUB", 35130, 35131},
    {"VYKQRYEX", "F", 35146, 35147},   {"VYKQRYEX", "FRU", 35134, 35135},  {"VYKQRYEX", "FRUB", 35132, 35133},
    {"VYKPROC", "SOU", 35144, 35145},  {"VYKPROC", "SORU", 35126, 35127},  {"VYKPROC", "SORUB", 35120, 35121},
    {"VYKPRCEX", "F", 35142, 35143},   {"VYKPRCEX", "FRU", 35124, 35125},  {"VYKPRCEX", "FRUB", 35122, 35123},
};

// Ties the kind number a caller passes to the type of the object, the type of the group that
// contains it, and the string that names the group's instance.
struct KindInfo {
    std::int16_t kind;
    const char* object;
    const char* group;
    UINT groupName;
};

constexpr KindInfo kKinds[] = {
    {kQueryKind, "VYKQRY", "VYKQRYS", 40200},
    {kFormKind, "VYKFORM", "VYKFORMS", 40198},
    {kProcedureKind, "VYKPROC", "VYKPROCS", 40199},
};

// The kind has to equal a table entry exactly; 0x100, or two kinds combined as 0xC00, gives null.
// IsObjectKind and WriteObject rely on this to refuse a bad kind.
const KindInfo* FindKind(std::int16_t kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

const TypeInfo* FindType(std::string_view type) {
    for (const auto& t : kTypes)
        if (type == t.type) return &t;
    return nullptr;
}

// The icon files in the order they are written, with their resource ids.
struct IconInfo {
    const char* name;
    UINT id;
};
constexpr IconInfo kIcons[] = {{"vyk.ico", 19}, {"vykqry.ico", 20}, {"vykform.ico", 17}, {"vykproc.ico", 18}};

// The percent signs are doubled because the result becomes part of a template: Write turns
// "%%SERVER%%" into "%SERVER%". A single percent sign here would be taken as the start of a
// placeholder and lost.
std::string ParameterList(std::string_view parts) {
    std::string list;
    for (char p : parts) {
        if (!list.empty()) list += ' ';
        switch (p) {
        case 'S': list += "/IServer:\"%%SERVER%%\""; break;
        case 'O': list += "/IObject:\"%%OBJOWNER%%\".\"%%OBJNAME%%\""; break;
        case 'F': list += "\"%%FILENAME%%\""; break;
        case 'R': list += "/Run"; break;
        case 'U': list += "/IUserID:\"%%USERID%%\" /IPassword:\"%%PASSWORD%%\""; break;
        case 'B': list += "/Batch"; break;
        }
    }
    return list;
}

const std::string kEight(8, ' ');
const std::string kFour(4, ' ');

// Leaves two "%s" open, so callers must end their value list with the user label and then the
// password label.
std::string UserAndPasswordProperties() {
    return ":PROPERTY.SHRTNAME(USERID) DT(C) DL(8) UUISEQ(0) NULLS(Y)\n" + kEight + "EXTNAME(%s)\n" +
           ":PROPERTY.SHRTNAME(PASSWORD) DT(C) DL(8) UUISEQ(0) NULLS(Y)\n" + kEight + "EXTNAME(%s)\n";
}

// Opens an entry that defines a type. It leaves two "%s" open, the display name and then the icon
// file, which therefore come first in each value list of WriteTypeGroup. The type name is put in
// directly, unescaped, as it comes from kTypes.
std::string TypeHead(const TypeInfo& t, const char* category) {
    const std::string type = t.type;
    return ":ACTION.OBJTYPE(MERGE)\n:OBJECT.TYPE(" + type + ") CATEGORY(" + category + ")\n" + kEight +
           "EXTNAME(%s)\n" + kEight + "PHYNAME(" + type + ") OCWFILE(%s)\n";
}

// Ends each template, so that one Write makes one entry with one checkpoint, whose number Write
// fills in for "%d".
const char kCommit[] = ":COMMIT.CHKPID(%d)\n";

} // namespace

bool IsObjectKind(std::int16_t kind) { return FindKind(kind) != nullptr; }

CTagFile::CTagFile(std::FILE* file, HINSTANCE resources, std::string serverName)
    : m_pFile(file), m_hResources(resources), m_strServer(std::move(serverName)) {}

bool CTagFile::Load(UINT nID, std::string& text) const {
    CStringA s;
    if (!LoadStringA(s, nID, m_hResources)) return false;
    text = std::string(s);
    return true;
}

// Fills the template: "%s" takes the next value, escaped; "%d" the entry number; "%%" is one
// "%". Line feeds become CR LF. The entry goes out in one write, which must take all of it.
bool CTagFile::Write(const std::string& templ, std::initializer_list<std::string> values) {
    std::string text;
    auto next = values.begin();
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c == '\n') {
            text += "\r\n";
        } else if (c == '%' && i + 1 < templ.size()) {
            const char f = templ[++i];
            if (f == 's') {
                // Too few values fail here, before anything has reached the file. Surplus values
                // would be ignored, so the list must match the "%s" count of the template.
                if (next == values.end()) return false;
                // The value is appended and not scanned again, so a name such as "Q%d%s" keeps its
                // percent signs.
                text += vyk::ostrel::EscapeTagValue(*next++);
            } else if (f == 'd') {
                text += std::to_string(m_nEntry);
            } else {
                text += f;
            }
        } else {
            text += c;
        }
    }
    // The flush makes a full disk or similar failure show up with the entry that caused it, not
    // later when the file is closed.
    if (text.empty() || std::fwrite(text.data(), 1, text.size(), m_pFile) != text.size() || std::fflush(m_pFile) != 0)
        return false;
    // The number moves on only after a complete entry, which keeps EntriesWritten and the
    // checkpoints in step.
    ++m_nEntry;
    return true;
}

// Writes the definition of one type and then one entry for each program that handles it: VYKQRY
// takes 1 + 3 = 4 entries, VYKFORM 1 + 1 = 2, and VYKQRYS, which has no program, 1. The type must
// be in kTypes, since the lookup result is used without a test.
bool CTagFile::WriteTypeGroup(const char* type) {
    const TypeInfo& t = *FindType(type);
    std::string ext, server, owner, name, user, password, file;
    if (!Load(t.extName, ext) || !Load(35155, user) || !Load(35153, password)) return false;
    bool ok = false;
    // The properties with UUISEQ 1 and up form the key of an instance. The SOURCEKEY and TARGETKEY
    // of the relations written below name the same properties, so a change to a key here has to be
    // made there too.
    switch (t.category) {
    case Category::Grouping:
        ok = Load(35154, server) &&
             Write(TypeHead(t, "GROUPING") + ":PROPERTY.SHRTNAME(NAME) UUISEQ(0)\n" +
                       ":PROPERTY.SHRTNAME(SERVER) DT(V) DL(80) UUISEQ(1) NULLS(N)\n" + kEight + "EXTNAME(%s)\n" +
                       UserAndPasswordProperties() + kCommit,
                   {ext, t.icon, server, user, password});
        break;
    case Category::Server:
        ok = Load(35154, server) && Load(35152, owner) && Load(35151, name) &&
             Write(TypeHead(t, "ELEMENTAL") + ":PROPERTY.SHRTNAME(NAME)\n" +
                       ":PROPERTY.SHRTNAME(SERVER) DT(V) DL(64) UUISEQ(1) NULLS(N)\n" + kEight + "EXTNAME(%s)\n" +
                       ":PROPERTY.SHRTNAME(OBJOWNER) DT(C) DL(8) UUISEQ(2) NULLS(N)\n" + kEight + "EXTNAME(%s)\n" +
                       ":PROPERTY.SHRTNAME(OBJNAME) DT(V) DL(18) UUISEQ(3) NULLS(N)\n" + kEight + "EXTNAME(%s)\n" +
                       UserAndPasswordProperties() + kCommit,
                   {ext, t.icon, server, owner, name, user, password});
        break;
    case Category::File:
        ok = Load(35150, file) &&
             Write(TypeHead(t, "ELEMENTAL") + ":PROPERTY.SHRTNAME(NAME)\n" +
                       ":PROPERTY.SHRTNAME(FILENAME) DT(V) DL(254) UUISEQ(1) NULLS(N)\n" + kEight + "EXTNAME(%s)\n" +
                       UserAndPasswordProperties() + kCommit,
                   {ext, t.icon, file, user, password});
        break;
    }
    if (!ok) return false;
    for (const ProgramInfo& p : kPrograms) {
        if (std::strcmp(p.handles, type) != 0) continue;
        std::string programName, cls, qual1, qual2, qual3;
        if (!Load(p.name, programName) || !Load(35117, cls) || !Load(35118, qual1) || !Load(35119, qual2) ||
            !Load(p.qualifier3, qual3))
            return false;
        // The program is merged as an instance of the type PROGRAMS. HANDLES links it to the type
        // just defined, and PARMLIST holds the command line with its %NAME% marks left for the
        // catalogue to fill.
        const std::string templ = ":ACTION.OBJTYPE(UPDATE)\n:OBJECT.TYPE(PROGRAMS)\n:ACTION.OBJINST(MERGE)\n"
                                  ":OBJECT.TYPE(PROGRAMS)\n:INSTANCE.NAME(%s)\n" +
                                  kEight + "UUICLASS(%s)\n" + kEight + "UUIQUAL1(%s)\n" + kEight + "UUIQUAL2(%s)\n" +
                                  kEight + "UUIQUAL3(%s)\n" + kEight + "UUIDENT(vykwin.exe)\n" + kEight + "HANDLES(" +
                                  p.handles + ")\n" + kEight + "STARTCMD(start vykwin.exe)\n" + kEight + "PARMLIST(" +
                                  ParameterList(p.parts) + ")\n" + kCommit;
        if (!Write(templ, {programName, cls, qual1, qual2, qual3})) return false;
    }
    return true;
}

bool CTagFile::WriteServerInstance() {
    CStringA name;
    if (!FormatStringEx(name, 40201, m_hResources, {m_strServer})) return false;
    return Write(":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(VYKSERV)\n:INSTANCE.\n" + kFour + "NAME(%s)\n" + kFour +
                     "SERVER(%s)\n" + kFour + "USERID()\n" + kFour + "PASSWORD()\n" + kCommit,
                 {std::string(name), m_strServer});
}

// Puts the group instance and its relation to the server into a single entry, so both share one
// checkpoint. The kind must be in kKinds: WriteObject has checked it by then, and WriteMassPrelude
// takes it from the table.
bool CTagFile::WriteGroupInstance(std::int16_t kind) {
    const KindInfo& k = *FindKind(kind);
    CStringA name;
    if (!FormatStringEx(name, k.groupName, m_hResources, {m_strServer})) return false;
    const std::string group = k.group;
    return Write(":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" + group + ")\n:INSTANCE.\n" + kFour + "NAME(%s)\n" + kFour +
                     "SERVER(%s)\n" + kFour + "USERID()\n" + kFour + "PASSWORD()\n:ACTION.RELATION(ADD)\n" +
                     ":RELTYPE.TYPE(CONTAIN) SOURCETYPE(VYKSERV) TARGETYPE(" + group + ")\n:INSTANCE.\n" + kFour +
                     "SOURCEKEY(SERVER(%s))\n" + kFour + "TARGETKEY(SERVER(%s))\n" + kCommit,
                 {std::string(name), m_strServer, m_strServer, m_strServer});
}

// The ten types take 10 entries and their programs 15, which makes the 25 entries of a full type
// export.
bool CTagFile::WriteAllTypes() {
    for (const char* type : {"VYKSERV", "VYKQRYS", "VYKQRY", "VYKQRYEX", "VYKFORMS", "VYKFORM", "VYKFRMEX",
                             "VYKPROCS", "VYKPROC", "VYKPRCEX"})
        if (!WriteTypeGroup(type)) return false;
    return true;
}

// With all three flags set, a query takes 2 (server type) + 1 (server) + 4 (query type) + 1 (group
// type) + 1 (group) + 1 (object) + 1 (relation) = 11 entries. With only relation set it takes 2,
// the object and its relation.
bool CTagFile::WriteObject(const std::string& qualifiedName, std::int16_t kind, bool types, bool server,
                           bool relation) {
    const KindInfo* k = FindKind(kind);
    if (!k) return false;
    // Splits at the first point, so "A.B.C" has owner "A" and name "B.C". Without a point the
    // owner is empty and the whole text is the name.
    const std::size_t point = qualifiedName.find('.');
    const std::string owner = point == std::string::npos ? std::string() : qualifiedName.substr(0, point);
    const std::string name = point == std::string::npos ? qualifiedName : qualifiedName.substr(point + 1);
    // From here on the order matters: a type comes before its instances, and the server, the group
    // and the object come before the relation that refers to them.
    if (server && (!WriteTypeGroup("VYKSERV") || !WriteServerInstance())) return false;
    if (types && !WriteTypeGroup(k->object)) return false;
    if (server && types && !WriteTypeGroup(k->group)) return false;
    if (server && !WriteGroupInstance(kind)) return false;
    const std::string object = k->object;
    if (!Write(":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" + object + ")\n:INSTANCE.\n" + kFour + "NAME(%s.%s)\n" +
                   kFour + "SERVER(%s)\n" + kFour + "OBJOWNER(%s)\n" + kFour + "OBJNAME(%s)\n" + kFour +
                   "USERID()\n" + kFour + "PASSWORD()\n" + kCommit,
               {owner, name, m_strServer, owner, name}))
        return false;
    if (relation &&
        !Write(":ACTION.RELATION(ADD)\n:RELTYPE.TYPE(CONTAIN) SOURCETYPE(" + std::string(k->group) + ") TARGETYPE(" +
                   object + ")\n:INSTANCE.\n" + kFour + "SOURCEKEY(SERVER(%s))\n" + kFour +
                   "TARGETKEY(SERVER(%s) OBJOWNER(%s) OBJNAME(%s))\n" + kCommit,
               {m_strServer, m_strServer, owner, name}))
        return false;
    return true;
}

// Writes 2 + 1 entries for the server, 3 × 2 for the groups and 4 + 2 + 4 for the object types, 19
// in all. The objects that follow then need neither their types nor the server again.
bool CTagFile::WriteMassPrelude() {
    if (!WriteTypeGroup("VYKSERV") || !WriteServerInstance()) return false;
    for (const auto& k : kKinds)
        if (!WriteTypeGroup(k.group) || !WriteGroupInstance(k.kind)) return false;
    for (const auto& k : kKinds)
        if (!WriteTypeGroup(k.object)) return false;
    return true;
}

bool CTagFile::WriteExternalObject(const std::string& path) {
    std::string ext = vyk::path::Extension(path);
    // Lowers ASCII letters only and does not depend on the locale, so "Order.FRM" is recognised as
    // a form.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // An extension other than .frm and .prc, or none at all, makes the file a query.
    const char* type = ext == ".frm" ? "VYKFRMEX" : ext == ".prc" ? "VYKPRCEX" : "VYKQRYEX";
    if (!WriteTypeGroup(type)) return false;
    return Write(":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" + std::string(type) + ")\n:INSTANCE.\n" + kFour +
                     "NAME(%s)\n" + kFour + "FILENAME(%s)\n" + kFour + "USERID()\n" + kFour + "PASSWORD()\n" + kCommit,
                 {path, path});
}

bool WriteIconFiles(HINSTANCE resources, const std::string& folder) {
    for (const IconInfo& icon : kIcons) {
        HRSRC info = FindResourceA(resources, MAKEINTRESOURCEA(icon.id), "BINARY");
        HGLOBAL data = info ? LoadResource(resources, info) : nullptr;
        const void* bytes = data ? LockResource(data) : nullptr;
        // A null from any of the three steps ends up here. Memory from LoadResource belongs to the
        // module and is not freed.
        if (!bytes) return false;
        const DWORD size = SizeofResource(resources, info);
        // Binary mode keeps the C runtime from changing line feed bytes inside the icon.
        std::FILE* f = std::fopen((folder + icon.name).c_str(), "wb");
        if (!f) return false;
        const bool written = std::fwrite(bytes, 1, size, f) == size;
        // The file is closed first, even after a short write, and a failed close counts as a
        // failure because buffered bytes may only reach the disk then.
        if (std::fclose(f) != 0 || !written) return false;
    }
    return true;
}

void DeleteIconFiles(const std::string& folder) {
    for (const IconInfo& icon : kIcons) DeleteFileA((folder + icon.name).c_str());
}

} // namespace vyk::kvinfcat
