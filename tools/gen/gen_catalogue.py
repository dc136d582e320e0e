#!/usr/bin/env python3
"""Regenerates the row tables of the parameter catalogue (src/params/catalogue_*.cpp).

Usage: gen_catalogue.py CATALOGUE_MARKDOWN OUT_DIR

CATALOGUE_MARKDOWN is the markdown text that holds the catalogue tables: each table
starts with a header row "| Seq | Group | Caption | Value label | ..." and is preceded
by a line 'Tab "<text>"...' naming its tab page. The committed .cpp tables are what the
build uses; this script only saves typing when the tables change, and its output is
reviewed by hand before it is committed.
"""
import re
import sys
from collections import OrderedDict

# Tab headings (tab and inner tab texts) -> (tab page element, output file area)
TABS = OrderedDict([
    ('Monitor', ('tabPage_Monitor', 'monitor')),
    ('Operation', ('tabPage_Settings', 'monitor')),
    ('Temperature Control', ('tabPage_Temp_PID', 'monitor')),
    ('Object Temperature', ('tabPage_TemperatureObject', 'temperature')),
    ('Sink Temperature', ('tabPage_TemperatureSink', 'temperature')),
    ('Temperature Measurement', ('tabPage_TempMeas', 'temperature')),
    ('Temperature Conversion', ('tabPage_TempConversion', 'temperature')),
    ('ADS Self Check', ('tabPage_AdsSelfCheck', 'temperature')),
    ('Display', ('tabPage_Display', 'options')),
    ('GPIO General', ('tabPage_GPIOGeneral', 'options')),
    ('GPIO Detail', ('tabPage_GPIODetail', 'options')),
    ('Fan', ('tabPage_FAN', 'options')),
    ('Misc', ('tabPage_Misc', 'options')),
    ('ZO', ('tabPage_ZO', 'options')),
    ('Debug', ('tabPage_Debug', 'options')),
])

# Display-only rows that start with "?" instead of "NA" (trigger and reset fields).
QUESTION_MARK_DISPLAY_ONLY = {241, 247, 307, 359}

# The lower of the two equally captioned "CHn Temperature Measurement" groups of the monitor.
SECOND_GROUP_OCCURRENCE = set(range(11, 18)) | set(range(28, 35))

# Names of the fixed drop-down lists, keyed by their first two entry texts.
LIST_NAMES = {
    ('Static Current/Voltage', 'Live Current/Voltage'): 'kOutputControlInputs',
    ('Static OFF', 'Static ON'): 'kOutputEnableModes',
    ('Single (Independent)', 'Parallel (CH1 --> CH2); Individual Loads'): 'kGeneralOperatingModes',
    ('Peltier, Full Control', 'Peltier, Heat Only - Cool Only'): 'kModelizationModes',
    ('Cooling', 'Heating'): 'kPositiveCurrentIs',
    ('OFF', 'OLED 2x16'): 'kDisplayTypes',
    ('None', 'On Error'): 'kDisplayAlternativeModes',
    ('IN WeakNo', 'IN WeakUp'): 'kGpioHardwareConfigurations',
    ('Positive', 'Negative'): 'kGpioLevelAssignments',
    ('Channel 1', 'Channel 2'): 'kGpioChannels',
    ('CH1 Sink', 'CH1 Object'): 'kTemperatureSources',
    ('Disabled', 'Enabled'): 'kDisabledEnabled',
    ('Enabled', 'Disabled'): 'kEnabledDisabled',
    ('No', 'Yes'): 'kNoYes',
    ('25kHz', '1kHz'): 'kFanPwmFrequencies',
    ('Automatic', 'Disabled'): 'kObserveModes',
    ('10Hz', '80Hz/90Hz'): 'kControlSpeeds',
    ('Internal', 'External'): 'kObjectTemperatureSources',
    ('Standard', 'Extended'): 'kDeviceTemperatureModes',
    ('Disabled', 'IO Test'): 'kHardwareTestModes',
    ('27V', '38V'): 'kInputVoltageRanges',
    ('300kHz', '150kHz'): 'kSwitchingFrequencies',
    ('Stopped', 'Running'): 'kHardwareTestStates',
    ('External', 'Fixed Value'): 'kSinkTemperatureSelections',
    ('1', '2'): 'kPgaGains',
    ('Resistance', 'Voltage'): 'kMeasurementTypes',
    ('NTC', 'Pt100'): 'kSensorTypes',
}

# Drop-down rows whose entries are filled at run time from the measurement chip.
CURRENT_SOURCE_ROWS = {184: 'CurrentSource', 193: 'CurrentSource',
                       185: 'CurrentSource2Out', 194: 'CurrentSource2Out'}


def unquote(cell):
    cell = cell.strip()
    if cell.startswith('"') and cell.endswith('"') and cell.count('"') == 2:
        return cell[1:-1]
    if cell.startswith('`') and cell.endswith('`'):
        return cell[1:-1]
    return cell


def split_row(line):
    assert line.startswith('|') and line.rstrip().endswith('|'), line
    return [c.strip() for c in line.strip()[1:-1].split('|')]


def parse(path):
    rows = []
    tab = None
    header = None
    for raw in open(path, encoding='utf-8'):
        line = raw.rstrip('\n')
        m = re.match(r'^Tab "([^"]+)"(?:, inner tab "([^"]+)")?(?:, inner tab "([^"]+)")?', line)
        if m:
            tab = [g for g in m.groups() if g][-1]
            header = None
            continue
        if line.startswith('| Seq | Group | Caption |'):
            header = split_row(line)
            continue
        if header and line.startswith('|---'):
            continue
        if header and line.startswith('| ') and re.match(r'^\| \d+ \|', line):
            cells = split_row(line)
            assert len(cells) == len(header), (line, header)
            rec = dict(zip(header, cells))
            rec['tabText'] = tab
            rows.append(rec)
            continue
        if header and not line.startswith('|'):
            header = None
    return rows


def cpp_str(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


ENTRY_RE = re.compile(r'(-?\d+) = "([^"]*)"')


def convert(rec, lists):
    seq = int(rec['Seq'])
    tab_elem, area = TABS[rec['tabText']]
    group = unquote(rec['Group'])
    cap_cell = rec['Caption']
    layout = 'Inline'
    sub = ''
    m = re.fullmatch(r'"([^"]*)" of the "([^"]*)"', cap_cell)
    m2 = re.fullmatch(r'row "([^"]*)", column "([^"]*)"', cap_cell)
    if cap_cell == '"Actual" over the label, "New" over the list':
        layout, caption = 'ActualNew', ''
    elif m:
        layout, caption, sub = 'Point', m.group(1), m.group(2)
    elif m2:
        layout, caption, sub = 'GridCell', m2.group(2), m2.group(1)
    else:
        caption = unquote(cap_cell)
        assert '"' not in caption, cap_cell
    label = unquote(rec['Value label'])
    inp = rec['Input']
    inp = '' if inp in ('—', '-') else unquote(inp)
    ident_cell = rec['Identifier']
    inst = int(rec['Inst'])
    shown = rec['Shown as']
    f = OrderedDict()
    f['seq'] = str(seq)
    f['tab'] = cpp_str(tab_elem)
    f['group'] = cpp_str(group)
    f['caption'] = cpp_str(caption)
    f['valueLabel'] = cpp_str(label)
    if inp:
        f['input'] = cpp_str(inp)
    if shown == 'text':
        m = re.fullmatch(r'(\d+) \(16-bit\)', ident_cell)
        f['identifier'] = m.group(1)
        kind = 'Text'
    else:
        assert re.fullmatch(r'0x[0-9A-F]{8}', ident_cell), ident_cell
        f['identifier'] = ident_cell
        kind = 'DropDown' if shown.startswith('offset') else 'Numeric'
    f['instance'] = str(inst)
    f['kind'] = 'FieldKind::' + kind
    if kind == 'Numeric':
        f['factor'] = rec['Factor']
        if shown == 'general':
            f['decimals'] = '-1'
        else:
            m = re.fullmatch(r'(\d+) decimals?', shown)
            assert m, shown
            f['decimals'] = m.group(1)
    elif kind == 'DropDown':
        assert rec['Factor'] == '', rec
        m = re.match(r'offset (-?\d+)', shown)
        offset = int(m.group(1))
        f['dropDownOffset'] = str(offset)
        if seq in CURRENT_SOURCE_ROWS:
            assert 'filled at run time' in shown
        elif 'GPIO function list' in shown:
            f['entries'] = 'kGpioFunctionsFanPwm' if '"Fan PWM"' in shown else 'kGpioFunctionsPlain'
        else:
            entries = ENTRY_RE.findall(shown)
            assert entries, shown
            for k, (val, _) in enumerate(entries):
                assert int(val) == offset + k, (seq, shown)
            key = tuple((int(v), t) for v, t in entries)
            if key not in lists:
                lists[key] = LIST_NAMES[(key[0][1], key[1][1])]
            f['entries'] = lists[key]
    if 'Logger column' in rec and rec['Logger column']:
        f['loggerColumn'] = cpp_str(unquote(rec['Logger column']))
    display_only = (inp == '')
    if display_only and seq not in QUESTION_MARK_DISPLAY_ONLY:
        f['initialText'] = '"NA"'
    else:
        f['initialText'] = '"?"'
    if tab_elem == 'tabPage_Display' and inst >= 1 and seq != 252:
        sub = 'Line %d: Display Format Argument String' % inst
    if sub:
        f['subHeading'] = cpp_str(sub)
    if layout != 'Inline':
        f['layout'] = 'CaptionLayout::' + layout
    if seq in SECOND_GROUP_OCCURRENCE:
        f['groupOccurrence'] = '1'
    if seq in CURRENT_SOURCE_ROWS:
        f['entrySource'] = 'EntrySource::' + CURRENT_SOURCE_ROWS[seq]
    return area, tab_elem, rec['tabText'], f


AREA_INFO = {
    'monitor': ('Catalogue rows of the tabs "Monitor", "Operation" and "Temperature Control".',
                'monitorAreaRows'),
    'temperature': ('Catalogue rows of the tabs "Object Temperature", "Sink Temperature" and, inside "Advanced",\n'
                    '// "Temperature Measurement", "Temperature Conversion" and "ADS Self Check"; with the\n'
                    '// current-source lists that fill the run-time drop-downs of "Temperature Measurement".',
                    'temperatureAreaRows'),
    'options': ('Catalogue rows of the inner tabs "Display", "GPIO General", "GPIO Detail", "Fan" and "Misc"\n'
                '// of "Advanced" and of the tabs "ZO" and "Debug"; with the GPIO function lists.',
                'optionsAreaRows'),
}


def parse_gpio_functions(path):
    """The GPIO function list: (value, plain text, text on GPIO3/GPIO4)."""
    out = []
    active = False
    for line in open(path, encoding='utf-8'):
        if line.startswith('| Device value | Entry text |'):
            active = True
            continue
        if active and line.startswith('|---'):
            continue
        if active and line.startswith('| '):
            val, text = split_row(line)
            m = re.fullmatch(r'"([^"]*)" for GPIO3 and GPIO4; "([^"]*)" for .*', text)
            if m:
                out.append((int(val), m.group(2), m.group(1)))
            else:
                out.append((int(val), unquote(text), unquote(text)))
            continue
        if active:
            break
    return out


def parse_current_sources(path):
    """{(list, chip): [texts]} from the rows '| "Current Source*" with ADS1247 ... | "OFF", ... |'."""
    out = {}
    for line in open(path, encoding='utf-8'):
        m = re.match(r'^\| "(Current Source\*|Current Source 2 Out\*)" with (ADS1247|ADS1220)[^|]*\| (.*) \|$',
                     line.rstrip('\n'))
        if m:
            out[(m.group(1), m.group(2))] = re.findall(r'"([^"]*)"', m.group(3))
    return out


def entry_array(name, texts, first_value=0):
    items = ['{%s, %d}' % (cpp_str(t), first_value + i) for i, t in enumerate(texts)]
    line = 'constexpr DropDownEntry %s[] = {%s};' % (name, ', '.join(items))
    if len(line) <= 110:
        return line
    out = ['constexpr DropDownEntry %s[] = {' % name]
    cur = '   '
    for it in items:
        if len(cur) + len(it) + 2 > 100:
            out.append(cur.rstrip())
            cur = '   '
        cur += ' ' + it + ','
    out.append(cur)
    out.append('};')
    return '\n'.join(out)


def format_row(f):
    keys = list(f.keys())
    groups = [['seq', 'tab', 'group', 'caption'],
              ['valueLabel', 'input'],
              [k for k in keys if k not in ('seq', 'tab', 'group', 'caption', 'valueLabel', 'input')]]
    lines = []
    for g in groups:
        parts = ['.%s = %s' % (k, f[k]) for k in g if k in f]
        if parts:
            lines.append(', '.join(parts))
    return '    {' + (',\n     ').join(lines) + '},'


def main():
    src, out_dir = sys.argv[1], sys.argv[2]
    recs = parse(src)
    seqs = sorted(int(r['Seq']) for r in recs)
    assert seqs == list(range(1, 379)), 'rows are not 1..378'
    areas = OrderedDict((a, OrderedDict()) for a in ('monitor', 'temperature', 'options'))
    lists = {a: OrderedDict() for a in areas}
    for rec in recs:
        area = TABS[rec['tabText']][1]
        _, tab_elem, tab_text, fields = convert(rec, lists[area])
        areas[area].setdefault((tab_elem, tab_text), []).append(fields)
    gpio = parse_gpio_functions(src)
    assert [v for v, _, _ in gpio] == list(range(22)), gpio
    sources = parse_current_sources(src)
    assert len(sources) == 4, sources
    for area, tabs in areas.items():
        doc, fn = AREA_INFO[area]
        out = ['// ' + doc,
               '// Generated by tools/gen/gen_catalogue.py and reviewed by hand; edit both together.',
               '',
               '#include "params/CatalogueRow.h"',
               '',
               'namespace kelvix::params {',
               'namespace {',
               '']
        for key, name in lists[area].items():
            out.append(entry_array(name, [t for _, t in key], key[0][0]))
        out.append('')
        if area == 'options':
            out.append('// The GPIO function list; value 5 differs between GPIO3/GPIO4 and the other pins.')
            out.append(entry_array('kGpioFunctionsPlain', [p for _, p, _ in gpio]))
            out.append(entry_array('kGpioFunctionsFanPwm', [f for _, _, f in gpio]))
            out.append('')
        if area == 'temperature':
            out.append('// Lists of the run-time filled drop-downs, per measurement chip (both ADS1247 variants alike).')
            out.append(entry_array('kCurrentSourceAds1247', sources[('Current Source*', 'ADS1247')]))
            out.append(entry_array('kCurrentSourceAds1220', sources[('Current Source*', 'ADS1220')]))
            out.append(entry_array('kCurrentSource2OutAds1247', sources[('Current Source 2 Out*', 'ADS1247')]))
            out.append(entry_array('kCurrentSource2OutAds1220', sources[('Current Source 2 Out*', 'ADS1220')]))
            out.append('')
        out.append('constexpr CatalogueRow kRows[] = {')
        for (tab_elem, tab_text), rows in tabs.items():
            out.append('    // %s (%d rows)' % (tab_text, len(rows)))
            for f in rows:
                out.append(format_row(f))
        out.append('};')
        out.append('')
        out.append('}  // namespace')
        out.append('')
        if area == 'options':
            out += ['std::span<const DropDownEntry> gpioFunctionEntries(int pin) {',
                    '    if (pin < 1 || pin > 8) return {};',
                    '    return (pin == 3 || pin == 4) ? std::span<const DropDownEntry>(kGpioFunctionsFanPwm)',
                    '                                  : std::span<const DropDownEntry>(kGpioFunctionsPlain);',
                    '}',
                    '']
        if area == 'temperature':
            out += ['std::span<const DropDownEntry> currentSourceEntries(MeasurementChip chip) {',
                    '    switch (chip) {',
                    '        case MeasurementChip::Ads1247: return kCurrentSourceAds1247;',
                    '        case MeasurementChip::Ads1220: return kCurrentSourceAds1220;',
                    '        case MeasurementChip::Unknown: break;',
                    '    }',
                    '    return {};',
                    '}',
                    '',
                    'std::span<const DropDownEntry> currentSource2OutEntries(MeasurementChip chip) {',
                    '    switch (chip) {',
                    '        case MeasurementChip::Ads1247: return kCurrentSource2OutAds1247;',
                    '        case MeasurementChip::Ads1220: return kCurrentSource2OutAds1220;',
                    '        case MeasurementChip::Unknown: break;',
                    '    }',
                    '    return {};',
                    '}',
                    '']
        out += ['std::span<const CatalogueRow> detail::%s() { return kRows; }' % fn,
                '',
                '}  // namespace kelvix::params']
        with open('%s/catalogue_%s.cpp' % (out_dir, area), 'w', encoding='utf-8') as fh:
            fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
