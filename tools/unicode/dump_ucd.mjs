// Prints the Unicode 5.1 properties the font engine's tables need as JSON, read from the
// @unicode/unicode-5.1.0 package in the folder given as the first argument.
import { readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = join(process.argv[2], 'node_modules', '@unicode', 'unicode-5.1.0');

async function load(path) {
    return (await import(pathToFileURL(join(root, path)).href)).default;
}

function toRanges(points) {
    const sorted = [...points].sort((a, b) => a - b);
    const ranges = [];
    for (const p of sorted) {
        const last = ranges[ranges.length - 1];
        if (last && last[1] + 1 === p) last[1] = p;
        else ranges.push([p, p]);
    }
    return ranges;
}

async function property(name) {
    const values = {};
    for (const value of readdirSync(join(root, name))) {
        const file = join(name, value, 'code-points.mjs');
        if (existsSync(join(root, file))) values[value] = toRanges(await load(file));
    }
    return values;
}

async function binary(name) {
    return toRanges(await load(join('Binary_Property', name, 'code-points.mjs')));
}

async function caseMaps(folder) {
    const maps = {};
    for (const value of readdirSync(join(root, folder))) {
        const file = join(folder, value, 'code-points.mjs');
        if (existsSync(join(root, file))) maps[value] = [...(await load(file)).entries()];
    }
    return maps;
}

const out = {
    General_Category: await property('General_Category'),
    Script: await property('Script'),
    Grapheme_Cluster_Break: await property('Grapheme_Cluster_Break'),
    Line_Break: await property('Line_Break'),
    Word_Break: await property('Word_Break'),
    Bidi_Class: await property('Bidi_Class'),
    Joining_Type: await property('Joining_Type'),
    Block: await property('Block'),
    White_Space: await binary('White_Space'),
    Default_Ignorable_Code_Point: await binary('Default_Ignorable_Code_Point'),
    Variation_Selector: await binary('Variation_Selector'),
    Assigned: await binary('Assigned'),
    Bidi_Mirroring_Glyph: [...(await load('Bidi_Mirroring_Glyph/index.mjs')).entries()],
    Simple_Case_Mapping: await caseMaps('Simple_Case_Mapping'),
    Special_Casing: await caseMaps('Special_Casing'),
};
process.stdout.write(JSON.stringify(out));
