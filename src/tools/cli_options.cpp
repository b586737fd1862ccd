// Parsing of velmora-cli's arguments.
#include "tools/cli_options.h"

#include <algorithm>
#include <map>

#include "engines/wipe_methods.h"
#include "os/script_values.h"

namespace velmora {

// Turns the command line into a CliCommand or throws CliUsageError with a German message.
// parse_cli looks up the verb, collects its options against the table of allowed ones, and only
// then checks what the verb requires, so an unknown option is reported before a missing one. Drive
// arguments go through parse_drive_spec, and DriveSpec::text writes its result back in the same
// "disk:" or "vol:" notation.
std::string DriveSpec::text() const {
    if (kind == Kind::volume) return "vol:" + letter;
    return "disk:" + (device.empty() ? std::to_string(number) : device);
}

namespace {

// "sdb" from "sdb" or "/dev/sdb"; empty when it names no kernel device.
std::string device_name_of(const std::string& text) {
    const std::string dev = "/dev/";
    const std::string name = text.rfind(dev, 0) == 0 ? text.substr(dev.size()) : text;
    return is_device_name(name) ? name : std::string();
}

}  // namespace

// Accepts a disk by number or kernel device name and a volume by letter or partition name:
// "disk:3" sets number to 3, "disk:/dev/sdb" sets device to "sdb". Any other text gives nullopt,
// and the caller words the error.
std::optional<DriveSpec> parse_drive_spec(const std::string& text) {
    DriveSpec spec;
    if (text.rfind("disk:", 0) == 0) {
        const std::string digits = text.substr(5);
        spec.kind = DriveSpec::Kind::disk;
        // The name is tried before the digits; when it matches, number keeps its default and
        // device alone identifies the disk.
        if (const std::string name = device_name_of(digits); !name.empty()) {
            spec.device = name;
            return spec;
        }
        // At most 9 digits: every value fits and none wraps into another disk's number.
        if (digits.empty() || digits.size() > 9) return std::nullopt;
        // stoll alone would also accept a sign, leading spaces or trailing text, so "disk:+1" and
        // "disk:1x" are stopped here.
        for (char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        spec.kind = DriveSpec::Kind::disk;
        spec.number = std::stoll(digits);
        return spec;
    }
    if (text.rfind("vol:", 0) == 0) {
        std::string letter = text.substr(4);
        spec.kind = DriveSpec::Kind::volume;
        // Only a partition name counts as a volume. Any other text, a whole disk's name included,
        // goes on to the letter check.
        if (const std::string name = device_name_of(letter); is_partition_name(name)) {
            spec.letter = name;
            return spec;
        }
        if (!letter.empty() && letter.back() == ':') letter.pop_back();  // "vol:E:" too
        if (!is_drive_letter(letter)) return std::nullopt;
        spec.kind = DriveSpec::Kind::volume;
        spec.letter = normalise_drive_letter(letter);
        return spec;
    }
    return std::nullopt;
}

// Written by hand beside VERB_OPTIONS: an option added to that table shows up in the help only
// when it is added here too.
const char* cli_usage() {
    return "Aufruf:\n"
           "  velmora-cli list [--simulated ORDNER]\n"
           "  velmora-cli clone --source disk:N|vol:X --target disk:M|vol:Y --confirm NAME\n"
           "                    [--verify|--no-verify] [--new-ids] [--used-only]\n"
           "                    [--report DATEI.pdf] [--simulated ORDNER]\n"
           "  velmora-cli wipe --target disk:N --method fast|dod|paranoid --confirm NAME\n"
           "                   [--verify last|all|none] [--report DATEI.pdf] [--simulated ORDNER]\n"
           "  velmora-cli sim-create ORDNER\n"
           "  --confirm NAME       der Bestätigungsname des Ziels, wie ihn das Fenster verlangt\n"
           "  --new-ids            die Plattenkopie bekommt neue Kennungen und darf neben der\n"
           "                       Quelle angeschlossen bleiben\n"
           "  --report DATEI.pdf   der Bericht dorthin (das JSON daneben), sonst in den\n"
           "                       Berichte-Ordner; sein Pfad steht in der JSON-Zeile\n"
           "  --used-only          nur die belegten Bereiche kopieren (schneller); freier Platz\n"
           "                       wird nicht übertragen, die Kopie ist nicht byteidentisch\n"
           "  --simulated ORDNER   eine simulierte Maschine statt der echten Laufwerke\n"
           "  --verify             das Geschriebene danach am Zwischenspeicher vorbei zurücklesen\n"
           "                       und vergleichen (Voreinstellung; wipe: letzter Durchgang)\n";
}

namespace {

// The options each verb takes.
const std::map<std::string, std::vector<std::string>>& VERB_OPTIONS() {
    // Lists only which options a verb allows, not whether they take a value; parse_cli decides
    // that. "--verify" is a bare switch for clone but needs a value for wipe.
    static const std::map<std::string, std::vector<std::string>> table{
        {"list", {"--simulated"}},
        {"clone",
         {"--source", "--target", "--confirm", "--report", "--simulated", "--verify", "--no-verify",
          "--new-ids", "--used-only"}},
        {"wipe", {"--target", "--method", "--confirm", "--report", "--simulated", "--verify"}},
        {"sim-create", {}},
    };
    // A reference to the one static table, so that the find() and end() iterators parse_cli
    // compares belong to the same map.
    return table;
}

// The option's name serves only the error message, which shows the user which argument was wrong.
DriveSpec drive(const std::string& option, const std::string& value) {
    std::optional<DriveSpec> spec = parse_drive_spec(value);
    if (!spec) throw CliUsageError(option + " erwartet disk:N oder vol:X, nicht '" + value + "'.");
    return *spec;
}

}  // namespace

CliCommand parse_cli(const std::vector<std::string>& args) {
    if (args.empty()) throw CliUsageError("Kein Befehl angegeben.");
    CliCommand cmd;
    cmd.verb = args[0];
    const auto verb = VERB_OPTIONS().find(cmd.verb);
    if (verb == VERB_OPTIONS().end()) throw CliUsageError("Unbekannter Befehl '" + cmd.verb + "'.");

    std::size_t i = 1;
    if (cmd.verb == "sim-create") {
        // The "--" test stops a mistyped option from being taken as the folder's name.
        if (args.size() != 2 || args[1].empty() || args[1].rfind("--", 0) == 0)
            throw CliUsageError("sim-create erwartet genau einen Ordner.");
        cmd.dir = args[1];
        return cmd;
    }

    std::map<std::string, std::string> given;
    // Three states: unset leaves the default of CliCommand in place, and a set value makes a
    // contradicting switch detectable. Repeating the same switch is accepted.
    std::optional<bool> clone_verify;
    while (i < args.size()) {
        const std::string& opt = args[i];
        const auto& allowed = verb->second;
        if (std::find(allowed.begin(), allowed.end(), opt) == allowed.end())
            throw CliUsageError("Unbekannte Option '" + opt + "' für " + cmd.verb + ".");
        // clone's verification switches stand alone; every other option has a value.
        if (cmd.verb == "clone" && (opt == "--verify" || opt == "--no-verify")) {
            const bool on = opt == "--verify";
            if (clone_verify && *clone_verify != on)
                throw CliUsageError("--verify und --no-verify schließen einander aus.");
            clone_verify = on;
            i += 1;
            continue;
        }
        if (cmd.verb == "clone" && opt == "--used-only") {  // a switch without a value
            if (cmd.used_only) throw CliUsageError("Option " + opt + " doppelt angegeben.");
            cmd.used_only = true;
            i += 1;
            continue;
        }
        if (cmd.verb == "clone" && opt == "--new-ids") {  // a switch without a value
            if (cmd.new_ids) throw CliUsageError("Option " + opt + " doppelt angegeben.");
            cmd.new_ids = true;
            i += 1;
            continue;
        }
        // Every option that gets this far takes the next argument as its value, so one must exist
        // before it is read.
        if (i + 1 >= args.size()) throw CliUsageError("Option " + opt + " ohne Wert.");
        // emplace does not overwrite an existing key; its false result is what reveals the
        // duplicate.
        if (!given.emplace(opt, args[i + 1]).second)
            throw CliUsageError("Option " + opt + " doppelt angegeben.");
        i += 2;
    }
    if (clone_verify) cmd.verify = *clone_verify;
    // Returns a reference into given, which stays valid because the map no longer changes after
    // the loop.
    auto need = [&](const std::string& opt) -> const std::string& {
        const auto it = given.find(opt);
        if (it == given.end()) throw CliUsageError(cmd.verb + " braucht " + opt + ".");
        return it->second;
    };
    if (const auto it = given.find("--simulated"); it != given.end()) cmd.simulated = it->second;
    if (const auto it = given.find("--report"); it != given.end()) {
        if (it->second.empty()) throw CliUsageError("--report erwartet einen Dateinamen.");
        cmd.report = it->second;
    }
    if (cmd.verb == "clone") {
        cmd.source = drive("--source", need("--source"));
        cmd.target = drive("--target", need("--target"));
        // Compares kinds only, so "disk:1" with "vol:E" is refused here, while the same drive
        // given twice is not noticed at this point.
        if (cmd.source->kind != cmd.target->kind)
            throw CliUsageError(
                "Quelle und Ziel müssen beide Platten (disk:N) oder beide Laufwerke (vol:X) "
                "sein.");
        cmd.confirm = need("--confirm");
        // Can only be checked now, because the switch may come before "--source" on the command
        // line.
        if (cmd.new_ids && cmd.source->kind != DriveSpec::Kind::disk)
            throw CliUsageError("--new-ids gilt nur für ganze Platten (disk:N).");
    } else if (cmd.verb == "wipe") {
        cmd.target = drive("--target", need("--target"));
        if (cmd.target->kind != DriveSpec::Kind::disk)
            throw CliUsageError("wipe löscht nur ganze Platten: --target disk:N.");
        cmd.method = need("--method");
        // An unknown method name is refused while parsing, so a returned wipe command carries one
        // that find_wipe_method knows.
        if (!find_wipe_method(cmd.method))
            throw CliUsageError("Unbekannte Löschmethode '" + cmd.method +
                                "' (fast, dod oder paranoid).");
        cmd.confirm = need("--confirm");
        // Without the option, wipe_verify keeps its default. The "--verify" key is present only
        // for wipe, since clone's switch never enters given.
        if (const auto it = given.find("--verify"); it != given.end()) {
            const std::optional<VerifyPasses> passes = parse_verify_passes(it->second);
            if (!passes)
                throw CliUsageError("--verify erwartet last, all oder none, nicht '" + it->second +
                                    "'.");
            cmd.wipe_verify = *passes;
        }
    }
    return cmd;
}

}  // namespace velmora
