// Signing an update package with scripts/install: the platform in the signature is the one
// the packed program is for, read from the program itself, never the signing machine's; a
// program for no platform the updater knows is refused, and nothing is written. The build
// folders here are small stand-ins that `cmake --install` installs like a real build: a
// program (a copy of a system program, its ELF header patched for another machine) and one
// shared file. The real build is signed the same way by tests/window/update_packages.sh,
// whose package update.test.mjs installs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { makeHome, removeHome, repositoryRoot } from './harness.mjs';

const ELF_CLASS = 4;
const ELF_MACHINE = 18;

/** A build folder whose install step installs `program` as bin/orvane. */
function standInBuild(folder, program) {
  mkdirSync(path.join(folder, 'share'), { recursive: true });
  writeFileSync(path.join(folder, 'share', 'readme'), 'Orvane\n');
  writeFileSync(path.join(folder, 'CMakeCache.txt'), 'CMAKE_PROJECT_VERSION:STATIC=9.8.7\n');
  writeFileSync(
    path.join(folder, 'cmake_install.cmake'),
    `file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/bin" TYPE PROGRAM FILES "${program}")\n` +
      `file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/share/orvane" TYPE FILE FILES "${path.join(folder, 'share', 'readme')}")\n`,
  );
}

/** A copy of a 64-bit x86-64 system program with its ELF header changed at `patch` (offset: bytes). */
function program(folder, patch = {}) {
  const file = path.join(folder, 'orvane');
  copyFileSync('/bin/true', file);
  const bytes = readFileSync(file);
  assert.equal(bytes.readUInt16LE(ELF_MACHINE), 62, 'the stand-in program is not an x86-64 program');
  for (const [offset, values] of Object.entries(patch)) Buffer.from(values).copy(bytes, Number(offset));
  writeFileSync(file, bytes);
  chmodSync(file, 0o755);
  return file;
}

/** A `uname` that names another machine than the one the program is for. */
function machineCalled(folder, machine) {
  const bin = path.join(folder, 'bin');
  mkdirSync(bin);
  writeFileSync(path.join(bin, 'uname'), `#!/bin/sh\necho ${machine}\n`);
  chmodSync(path.join(bin, 'uname'), 0o755);
  return bin;
}

const cases = [
  { name: 'an x86-64 build signed on an AArch64 machine', patch: {}, signer: 'aarch64', platform: 'linux-x86_64' },
  { name: 'an AArch64 build signed on an x86-64 machine', patch: { [ELF_MACHINE]: [183, 0] }, signer: 'x86_64', platform: 'linux-aarch64' },
  { name: 'a 32-bit build', patch: { [ELF_CLASS]: [1] }, signer: 'x86_64', platform: null },
  { name: 'a build for a machine the updater does not know (MIPS)', patch: { [ELF_MACHINE]: [8, 0] }, signer: 'x86_64', platform: null },
  { name: 'a build whose program is no ELF program', patch: { 0: [...Buffer.from('#!/bin/sh\n')] }, signer: 'x86_64', platform: null },
];

for (const { name, patch, signer, platform } of cases) {
  test(`signing ${name}: ${platform ? `signed for ${platform}` : 'refused'}`, () => {
    const home = makeHome('orvane-signing-');
    try {
      const build = path.join(home, 'build');
      standInBuild(build, program(home, patch));
      const key = path.join(home, 'update.key');
      const made = spawnSync('minisign', ['-G', '-W', '-f', '-p', path.join(home, 'update.pub'), '-s', key], { encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
      const packageFile = path.join(home, 'orvane-9.8.7.tar.gz');
      const run = spawnSync(path.join(repositoryRoot, 'scripts', 'install'), ['--no-build', '--package', packageFile, '--sign', key], {
        env: {
          ...process.env,
          PATH: `${machineCalled(home, signer)}:${process.env.PATH}`,
          HOME: home,
          XDG_DATA_HOME: path.join(home, 'data'),
          ORVANE_BUILD_DIR: build,
        },
        encoding: 'utf8',
      });
      if (platform === null) {
        assert.notEqual(run.status, 0, 'the package was signed');
        assert.match(run.stderr, /Not signed: .* holds no program for a platform the updater knows/);
        assert.equal(existsSync(packageFile), false, 'an unsigned package was left behind');
        assert.equal(existsSync(`${packageFile}.minisig`), false);
        return;
      }
      assert.equal(run.status, 0, run.stderr);
      const trusted = readFileSync(`${packageFile}.minisig`, 'utf8').split('\n')[2];
      assert.equal(trusted, `trusted comment: version:9.8.7 platform:${platform}`);
    } finally {
      removeHome(home);
    }
  });
}
