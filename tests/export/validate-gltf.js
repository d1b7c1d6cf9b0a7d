// Runs the Khronos glTF validator on .gltf and .glb files, loading the files
// each names from beside it, and prints each report's counts and issues.
// Usage: node validate-gltf.js VALIDATOR_MODULE_DIR FILE...
// Exit status: 0 when no file has an error or a warning, 1 otherwise, 2 when
// the validator could not run.
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, ...files] = process.argv.slice(2);
const validator = require(path.resolve(moduleDir));

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 100,
        externalResourceFunction: (uri) => new Promise((resolve, reject) => {
            fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
                if (err)
                    reject(err.toString());
                else
                    resolve(data);
            });
        }),
    });
    const issues = report.issues;
    console.log(`${file}: errors ${issues.numErrors} warnings ${issues.numWarnings} infos ${issues.numInfos} hints ${issues.numHints}`);
    for (const message of issues.messages)
        console.log(`  ${message.severity} ${message.code} ${message.pointer || ''} ${message.message}`);
    return issues.numErrors === 0 && issues.numWarnings === 0;
}

(async () => {
    let clean = files.length > 0;
    for (const file of files) {
        if (!await validate(file))
            clean = false;
    }
    process.exit(clean ? 0 : 1);
})().catch((failure) => {
    console.log(`validator failed: ${failure}`);
    process.exit(2);
});
