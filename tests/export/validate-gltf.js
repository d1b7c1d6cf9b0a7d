// Runs the Khronos glTF validator on one .gltf or .glb file, loading the
// files it names from beside it, and prints the report's counts and issues.
// Usage: node validate-gltf.js VALIDATOR_MODULE_DIR FILE
// Exit status: 0 when the file has no error and no warning, 1 otherwise,
// 2 when the validator could not run.
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, file] = process.argv.slice(2);
const validator = require(path.resolve(moduleDir));

validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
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
}).then((report) => {
    const issues = report.issues;
    console.log(`errors ${issues.numErrors} warnings ${issues.numWarnings} infos ${issues.numInfos} hints ${issues.numHints}`);
    for (const message of issues.messages)
        console.log(`${message.severity} ${message.code} ${message.pointer || ''} ${message.message}`);
    process.exit(issues.numErrors === 0 && issues.numWarnings === 0 ? 0 : 1);
}, (failure) => {
    console.log(`validator failed: ${failure}`);
    process.exit(2);
});
