mediump vec4 t0 = vec4(0.0);
highp vec4 ht;
varying highp vec4 v0;
void main() {
t0.xyz=vec3(normalize((ht.xyz=v0.xyz)));
t0.w=float(v0.w);
gl_FragColor=vec4(t0);
}